#pragma once
// The files tree: white and light grey stripes (two dark greys in the dark look) that go on below the last row
// to the bottom of the view, group rows (headings) across the full width without a disclosure triangle, and with
// grouping the first column drawn 16 px further left. A right press on a group row does nothing. Main thread only.

#include "UI/MainWindow/FilesView/KavoOutlineView.h"

#include <utility>

class RVOutlineView : public KavoOutlineView {
    Q_OBJECT
public:
    static constexpr int groupingShift = 16;

    explicit RVOutlineView(QWidget* parent = nullptr);

    bool isGrouping() const { return _isGrouping; }
    void setIsGrouping(bool grouping);

    // The row's rectangle in the viewport; past the last shown row the rows go on, each 2 px lower than a real one.
    QRect rectOfRowAssumingRowExists(int row) const;
    // The first row and the count of rows so computed that meet `rect`.
    std::pair<int, int> rowsInRectAssumingRowsCoverVisible(const QRect& rect) const;
    static QColor stripeColor(int row);
    // Column 0's cell with grouping starts 16 px further left and is as much wider.
    QRect frameOfCell(int column, const QRect& cell) const;
    // Spans every group row across the columns (after the rows change).
    void spanGroupRows();

protected:
    void paintEvent(QPaintEvent* event) override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void reset() override;

private:
    std::vector<QRect> shownRowRects() const;
    int rowHeight() const;
    bool isGroupRow(const QModelIndex& index) const;

    bool _isGrouping = false;
};
