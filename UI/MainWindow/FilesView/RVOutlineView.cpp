/*
 * Draws the row stripes and group headings of a tree view and keeps right clicks off the headings.
 * Shown rows are walked from the first one under the root, and their rectangles give the row
 * geometry, which goes on past the last row; paintEvent() fills the stripes from it before the
 * base class draws the items. Headings are told by a model role, and their spans are set again
 * after each insert or reset.
 */
#include "UI/MainWindow/FilesView/RVOutlineView.h"

#include "UI/Controls/Appearance.h"
#include "UI/MainWindow/FilesView/FilesModel.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

namespace {

constexpr int emptyRowHeight = 18;

} // namespace

RVOutlineView::RVOutlineView(QWidget* parent) : KavoOutlineView(parent)
{
    // paintEvent() paints the stripes, so Qt's own are off; with uniform heights rowHeight() may
    // take the first row's for all.
    setAlternatingRowColors(false);
    setUniformRowHeights(true);
}

void RVOutlineView::setIsGrouping(bool grouping)
{
    _isGrouping = grouping;
    viewport()->update();
}

bool RVOutlineView::isGroupRow(const QModelIndex& index) const
{
    return index.isValid() && index.sibling(index.row(), 0).data(FilesModel::IsGroupRole).toBool();
}

// Walks from the first row, not the first visible one: rows scrolled off the top have negative
// tops, and a row keeps its number, and so its stripe colour, while scrolling. indexBelow() skips
// the children of collapsed rows.
std::vector<QRect> RVOutlineView::shownRowRects() const
{
    std::vector<QRect> rects;
    if (!model())
        return rects;
    for (QModelIndex index = model()->index(0, 0, rootIndex()); index.isValid(); index = indexBelow(index)) {
        const QRect cell = visualRect(index);
        rects.emplace_back(0, cell.top(), viewport()->width(), cell.height());
    }
    return rects;
}

int RVOutlineView::rowHeight() const
{
    const std::vector<QRect> rects = shownRowRects();
    return rects.empty() ? emptyRowHeight : rects.front().height();
}

QRect RVOutlineView::rectOfRowAssumingRowExists(int row) const
{
    const std::vector<QRect> rects = shownRowRects();
    if (row >= 0 && size_t(row) < rects.size())
        return rects[size_t(row)];
    // With two rows of 20 px from top 0, row 4 is 2 beyond the end: top 40 + 2 * 18 = 76, height
    // 18.
    const int beyond = row - int(rects.size());
    const int top = rects.empty() ? 0 : rects.back().bottom() + 1;
    const int height = rowHeight() - 2;
    return {0, top + beyond * height, viewport()->width(), height};
}

std::pair<int, int> RVOutlineView::rowsInRectAssumingRowsCoverVisible(const QRect& rect) const
{
    int first = -1;
    int count = 0;
    // Bounded by the rows that fit above the rectangle's bottom.
    for (int row = 0;; ++row) {
        const QRect rowRect = rectOfRowAssumingRowExists(row);
        if (rowRect.top() > rect.bottom() || rowRect.height() <= 0)
            break;
        if (rowRect.intersects(rect)) {
            if (first < 0)
                first = row;
            ++count;
        } else if (first >= 0) {
            break;
        }
    }
    return {std::max(first, 0), count};
}

QColor RVOutlineView::stripeColor(int row)
{
    // The dark look writes white text: its stripes are the palette's dark grounds.
    if (Appearance::isDark())
        return QGuiApplication::palette().color(row % 2 == 0 ? QPalette::Base : QPalette::AlternateBase);
    return QColor::fromRgbF(row % 2 == 0 ? 1.0 : 0.8, row % 2 == 0 ? 1.0 : 0.8, row % 2 == 0 ? 1.0 : 0.8);
}

QRect RVOutlineView::frameOfCell(int column, const QRect& cell) const
{
    if (column == 0 && _isGrouping)
        return cell.adjusted(-groupingShift, 0, 0, 0);
    return cell;
}

void RVOutlineView::paintEvent(QPaintEvent* event)
{
    {
        // The painter's scope must end before the base class paints, since two painters cannot be
        // active on one viewport.
        QPainter painter(viewport());
        const auto [first, count] = rowsInRectAssumingRowsCoverVisible(event->rect());
        for (int row = first; row < first + count; ++row)
            painter.fillRect(rectOfRowAssumingRowExists(row), stripeColor(row));
    }
    KavoOutlineView::paintEvent(event);
}

void RVOutlineView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    if (isGroupRow(index))
        return;
    KavoOutlineView::drawBranches(painter, _isGrouping ? rect.translated(-groupingShift, 0) : rect, index);
}

void RVOutlineView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // Focus moves even for a heading, but the press stops there, so the base class cannot
        // change the selection.
        setFocus(Qt::MouseFocusReason);
        if (isGroupRow(indexAt(event->position().toPoint())))
            return;
    }
    KavoOutlineView::mousePressEvent(event);
}

void RVOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    if (isGroupRow(indexAt(event->pos())))
        return;
    KavoOutlineView::contextMenuEvent(event);
}

void RVOutlineView::spanGroupRows()
{
    if (!model())
        return;
    // The span is set both ways, so a row that is no longer a heading loses it.
    for (QModelIndex index = model()->index(0, 0, rootIndex()); index.isValid(); index = indexBelow(index))
        setFirstColumnSpanned(index.row(), index.parent(), isGroupRow(index));
}

void RVOutlineView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    // The base class goes first: indexBelow() walks the rows as the view has laid them out.
    KavoOutlineView::rowsInserted(parent, start, end);
    spanGroupRows();
}

void RVOutlineView::reset()
{
    KavoOutlineView::reset();
    spanGroupRows();
}
