#pragma once
// The files tree's cell: the item's image in a left strip and its title beside it in the small font; a cell
// without an image shows its title only as a group heading, centred vertically. Main thread only.

#include <QtGui/QColor>
#include <QtWidgets/QStyledItemDelegate>

#include <optional>

class RVImageAndTextCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int imageSize = 16;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The text colour; white whatever is set when the look is dark, the palette's text when unset.
    void setTxtColor(const QColor& color) { _txtColor = color; }
    QColor textColor(const QPalette& palette) const;
    static QFont font();

    static bool isGroupCell(const QModelIndex& index);
    // The editing area: the bounds less the image strip (image width + 3), moved 12 right and 2 down, 4 lower.
    static QRect titleRectForBounds(const QRect& bounds, int imageWidth);
    // Where the image and the text are drawn in a cell with an image.
    static QRect imageRect(const QRect& bounds, int imageWidth);
    static QRect textRectWithImage(const QRect& bounds, int imageWidth);
    // A heading's text rectangle: centred, the offset half the free height rounded down.
    static QRect groupTextRect(const QRect& bounds, int textHeight);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    QRect cellRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    std::optional<QColor> _txtColor;
};
