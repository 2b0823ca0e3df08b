#pragma once
// A tool window that previews files: images decoded with a bounded allocation, text as plain text (never
// rendered as HTML), anything else as its icon, kind, size and date. Its items come from a data source asked
// anew on every reload, so they follow the task list's selection; with no items the panel hides. Files are
// opened only through the desktop's default application, never run. Main thread only.

#include <QtCore/QRect>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

class PreviewPanel;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

class PreviewPanelDataSource {
public:
    virtual ~PreviewPanelDataSource() = default;
    virtual int numberOfPreviewItemsInPreviewPanel(PreviewPanel& panel) = 0;
    virtual QUrl previewItemAtIndex(PreviewPanel& panel, int index) = 0;
    // A key press while the panel is up; true when the source handled it (the panel then reloads).
    virtual bool previewPanelHandleEvent(PreviewPanel& panel, QKeyEvent& event) = 0;
    // Where the item shows on screen (its row), which the panel opens over; empty when unknown.
    virtual QRect sourceFrameOnScreenForPreviewItem(PreviewPanel& panel, int index)
    {
        (void)panel, (void)index;
        return {};
    }
};

class PreviewPanel : public QWidget {
    Q_OBJECT
public:
    // Text shows at most this many leading bytes.
    static constexpr qint64 textPreviewLimit = 256 * 1024;
    // Images whose decoded size would pass this many megabytes show as details instead.
    static constexpr int imageAllocationLimitMB = 128;

    enum class Presentation { none, image, text, details };

    explicit PreviewPanel(QWidget* parent = nullptr);

    // Not owned; it must outlive the panel or be cleared first.
    void setDataSource(PreviewPanelDataSource* source) { _dataSource = source; }
    PreviewPanelDataSource* dataSource() const { return _dataSource; }

    // Shows the panel over the current item's source frame and brings it to the front; with no items it hides.
    void makeKeyAndOrderFront();
    // Asks the source for its items again and shows the current one; hides the panel when there are none.
    void reloadData();
    int currentPreviewItemIndex() const { return _index; }
    QUrl previewItemURL() const { return _item; }
    Presentation presentation() const { return _presentation; }

    // Opens the current item with the desktop's default application.
    void openCurrentItem();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void step(int delta);
    void showItem(const QUrl& url);
    bool showImage(const QString& path);
    bool showText(const QString& path);
    void showDetails(const QString& path);
    void updateButtons(int count);

    PreviewPanelDataSource* _dataSource = nullptr;
    int _index = 0;
    QUrl _item;
    Presentation _presentation = Presentation::none;

    QStackedWidget* _pages;
    QLabel* _image;
    QPlainTextEdit* _text;
    QLabel* _icon;
    QLabel* _name;
    QLabel* _kind;
    QLabel* _size;
    QLabel* _date;
    QLabel* _counter;
    QPushButton* _previous;
    QPushButton* _next;
    QPushButton* _open;
};
