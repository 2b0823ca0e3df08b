#pragma once
// Buttons, labels and table cells that draw themselves from our images, offsets and colours. Each keeps the
// name of the cell it stands for; the rest of its behaviour is Qt's.

#include <QtGui/QColor>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyledItemDelegate>

// A button painted from a three-part image (the "Alt" names while pressed) with a centred title, bold 12 px
// unless a font was set, and its icon 15 px in from the left.
class KavoButtonCell : public QPushButton {
    Q_OBJECT
public:
    explicit KavoButtonCell(const QString& title = {}, QWidget* parent = nullptr);

    QString leftImgName, centerImgName, rightImgName;
    QString leftImgNameAlt, centerImgNameAlt, rightImgNameAlt;
    QColor textColor; // unset: the palette's button text
    QColor textColorPressed; // unset: textColor

    // The font the title is drawn in.
    QFont titleFont() const;
    // Where the title goes in `frame`: centred, one pixel up, then one pixel lower below 12 px and one more
    // below 11 px; whole pixels.
    static QRect titleRect(const QFont& font, const QRect& frame, const QString& title);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A standard button whose title sits 3 px lower, showing its alternate title while pressed.
class KButtonCell : public QPushButton {
    Q_OBJECT
public:
    explicit KButtonCell(const QString& title = {}, QWidget* parent = nullptr) : QPushButton(title, parent) {}

    QString alternateTitle;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A pop-up button without a bezel: its title, moved 3 px right and showing the alternate title while pressed.
class KavoPopupCell : public QPushButton {
    Q_OBJECT
public:
    explicit KavoPopupCell(const QString& title = {}, QWidget* parent = nullptr) : QPushButton(title, parent) {}

    QString alternateTitle;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A file row's cell in the URL and FTP lists: a check box that toggles only when the click is on the box,
// a file-type icon, and a title that is edited only after a double click. White text while selected or in
// the dark look.
class KavoFileCheckCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit KavoFileCheckCell(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    QColor textColor = Qt::black;
    // The colour the title is drawn in for the given selection state.
    QColor titleColor(bool highlighted) const;
    QRect checkBoxRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A file name cell drawn 2 px lower than its row's top.
class KavoFileTextCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit KavoFileTextCell(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A label whose text casts a soft shadow, its own and nothing else's.
class KavoShadowCell : public QLabel {
    Q_OBJECT
public:
    explicit KavoShadowCell(const QString& text = {}, QWidget* parent = nullptr) : QLabel(text, parent) {}

    // Draws the text with its shadow and leaves the painter as it was.
    static void drawInterior(QPainter& painter, const QRect& frame, const QString& text, const QFont& font,
                             const QColor& color, Qt::Alignment alignment);

protected:
    void paintEvent(QPaintEvent* event) override;
};
