#pragma once
// The URL-or-path field of the new-download dialog: an edit field with an optional open button and a spinner
// at its right, Return ending the entry, and the typed text read as a URL.

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

#include <optional>

class QToolButton;
class RVTextField;

// The view: the field and, over its right end, the open button and the spinner.
class RVTextView : public QWidget {
    Q_OBJECT
public:
    explicit RVTextView(QWidget* parent = nullptr);

    RVTextField* textField() const { return _field; }
    QToolButton* openButton() const { return _openButton; }
    QWidget* spinner() const { return _spinner; }

    void setIsWhiteBG(bool white);
    bool isEditable() const { return _isEditable; }
    void setIsEditable(bool editable);
    bool isEnable() const { return _isEnable; }
    void setIsEnable(bool enable) { _isEnable = enable; }
signals:
    // Return in the field; the key goes no further.
    void ended();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RVTextField* _field;
    QToolButton* _openButton;
    QWidget* _spinner;
    bool _isWhiteBG = true;
    bool _isEditable = true;
    bool _isEnable = true;
};

class KavoTextViewController : public QObject {
    Q_OBJECT
public:
    explicit KavoTextViewController(QWidget* parentView = nullptr);

    RVTextView* view() const { return _view; }
    RVTextField* textField() const;

    void setText(const QString& text);
    QString getText() const;
    // The text as a URL; "http://" goes in front of a text without a scheme; nothing when it is no URL.
    std::optional<QUrl> getUrl() const;
    static std::optional<QUrl> urlFromText(const QString& text);

    void setCapt(const QString& placeholder);
    void setFocus();
    void setIsWhiteBG(bool white);
    void setEnabled(bool enabled);
    void setEditable(bool editable);
    void setFontSize(int pixels);
    void showBtnOpen(bool show);
    void showProgress(bool show);
    // Ends the entry as Return in the field does.
    void action();

signals:
    // Return in the field, or action().
    void ended();
    void openClicked();

private:
    RVTextView* _view;
};
