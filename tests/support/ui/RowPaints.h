#pragma once
// The rows of a list view that each paint of its viewport covered, counted by the id the caller gives each row:
// for checking that a change repaints its own rows and no other. Header only.

#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtGui/QPaintEvent>
#include <QtWidgets/QAbstractItemView>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace TestSupport {

class RowPaints : public QObject {
public:
    using RowId = std::function<uint32_t(int row)>;

    RowPaints(QAbstractItemView& view, RowId idOfRow) : _view(view), _idOfRow(std::move(idOfRow))
    {
        _view.viewport()->installEventFilter(this);
    }
    ~RowPaints() override { _view.viewport()->removeEventFilter(this); }
    RowPaints(const RowPaints&) = delete;
    RowPaints& operator=(const RowPaints&) = delete;

    // Each row's paints, by its id.
    std::map<uint32_t, int> painted;
    // Paints that covered the whole viewport.
    int wholeList = 0;

    // The rows the viewport shows, top to bottom, each with its rectangle across the viewport's width.
    std::vector<std::pair<int, QRect>> shownRows() const
    {
        std::vector<std::pair<int, QRect>> rows;
        const QRect all = _view.viewport()->rect();
        for (int y = 0; y < all.height();) {
            const QModelIndex index = _view.indexAt(QPoint(1, y));
            if (!index.isValid())
                break;
            QRect row = _view.visualRect(index);
            row.setLeft(all.left());
            row.setRight(all.right());
            rows.emplace_back(index.row(), row);
            y = std::max(y + 1, row.bottom() + 1);
        }
        return rows;
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        const QRegion& region = static_cast<QPaintEvent*>(event)->region();
        if (region.boundingRect().contains(_view.viewport()->rect()))
            ++wholeList;
        for (const auto& [row, rect] : shownRows())
            if (region.intersects(rect))
                ++painted[_idOfRow(row)];
        return false;
    }

private:
    QAbstractItemView& _view;
    RowId _idOfRow;
};

} // namespace TestSupport
