/*
 * Lays out and paints a view cell as an icon with text beside it, or as text alone. The image
 * width, 0 without an icon, decides between the two and shifts the text and editor rectangles.
 * paint and updateEditorGeometry start from cellRect, so an RVOutlineView can supply its own frame
 * for a column.
 */
#include "UI/MainWindow/FilesView/RVImageAndTextCell.h"

#include "UI/Controls/Appearance.h"
#include "UI/MainWindow/FilesView/RVOutlineView.h"

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

namespace {

constexpr int stripPadding = 3;

int imageWidthOf(const QModelIndex& index)
{
    return index.data(Qt::DecorationRole).value<QIcon>().isNull() ? 0 : RVImageAndTextCell::imageSize;
}

} // namespace

QColor RVImageAndTextCell::textColor(const QPalette& palette) const
{
    // Dark mode wins even over a colour set in _txtColor.
    if (Appearance::isDark())
        return Qt::white;
    return _txtColor.value_or(palette.color(QPalette::Text));
}

QFont RVImageAndTextCell::font()
{
    QFont font;
    font.setPixelSize(11);
    return font;
}

bool RVImageAndTextCell::isGroupCell(const QModelIndex& index)
{
    // Any cell with text and no icon counts, whatever the model says about groups.
    return imageWidthOf(index) == 0 && !index.data(Qt::DisplayRole).toString().isEmpty();
}

QRect RVImageAndTextCell::titleRectForBounds(const QRect& bounds, int imageWidth)
{
    // With an imageWidth of 16 and bounds starting at (0, 0), the editor starts at (31, 2), 16 + 3
    // + 12 across; the text of textRectWithImage starts at 21.
    const QRect rest = bounds.adjusted(imageWidth + stripPadding, 0, 0, 0);
    return rest.translated(12, 2).adjusted(0, 0, 0, -4);
}

QRect RVImageAndTextCell::imageRect(const QRect& bounds, int imageWidth)
{
    return {bounds.left() + 3, bounds.top() + 2, imageWidth, imageWidth};
}

QRect RVImageAndTextCell::textRectWithImage(const QRect& bounds, int imageWidth)
{
    const QRect rest = bounds.adjusted(imageWidth + stripPadding, 0, 0, 0);
    return rest.translated(2, 2).adjusted(0, 0, 0, -4);
}

QRect RVImageAndTextCell::groupTextRect(const QRect& bounds, int textHeight)
{
    // A 13 pixel line in a 20 pixel cell moves down 3; text taller than the cell starts at the top
    // instead of above it.
    const int offset = std::max(0, (bounds.height() - textHeight) / 2);
    return {bounds.left(), bounds.top() + offset, bounds.width(), textHeight};
}

QRect RVImageAndTextCell::cellRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (const auto* outline = qobject_cast<const RVOutlineView*>(option.widget))
        return outline->frameOfCell(index.column(), option.rect);
    return option.rect;
}

void RVImageAndTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect bounds = cellRect(option, index);
    const QString title = index.data(Qt::DisplayRole).toString();
    const int imageWidth = imageWidthOf(index);
    // The view uses the same painter for other cells, so font and pen are restored at the end.
    painter->save();
    // The highlight fills the whole option rectangle, even where the outline's frame differs.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, option.palette.color(QPalette::Highlight));
    painter->setFont(font());
    painter->setPen(textColor(option.palette));
    if (imageWidth > 0) {
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        icon.paint(painter, imageRect(bounds, imageWidth));
        painter->drawText(textRectWithImage(bounds, imageWidth), Qt::AlignLeft | Qt::AlignTop, title);
    } else if (isGroupCell(index)) {
        painter->drawText(groupTextRect(bounds, QFontMetrics(font()).height()), Qt::AlignLeft | Qt::AlignTop, title);
    }
    painter->restore();
}

QSize RVImageAndTextCell::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // The text's own size, plus the image strip.
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 4;
    // The height allows for imageSize even without an icon, so text-only cells ask for no less
    // than cells with one.
    return {width + imageWidthOf(index) + stripPadding, std::max(metrics.height(), imageSize) + 4};
}

void RVImageAndTextCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    editor->setGeometry(titleRectForBounds(cellRect(option, index), imageWidthOf(index)));
}
