#pragma once
// The task list's view: one flat column of 50-px rows, extended selection, drags of the selected rows. Clicks
// go to the row under them first (its button, its active area, a double click), the rest is Qt's usual
// selection handling (Ctrl+click toggles). A context click or the Menu key selects as the list's menu expects
// before asking for the menu. Space asks for the preview panel. Main thread only.

#include <QtCore/QRect>
#include <QtWidgets/QListView>

#include <memory>

#include "Model/Records/RVTask.h"

class RVTaskView;

// What the view asks of the list that owns it.
class TaskRowHost {
public:
    virtual ~TaskRowHost() = default;
    // The presenter of a shown row (made on demand); null when the row's task is gone.
    virtual RVTaskView* presenterForRow(int row) = 0;
    virtual RVTask::Ptr taskForRow(int row) const = 0;
    // A shown row was painted.
    virtual void rowPainted(int row) = 0;
    // A row's look changed because of the view itself.
    virtual void rowChanged(int row) = 0;
    // A context click on `row` (-1 for none), the selection already adjusted.
    virtual void contextMenuRequested(int row, QPoint globalPosition) = 0;
    // Space: the preview panel is to show or close.
    virtual void quickLookRequested() = 0;
};

class RVTaskOutlineView : public QListView {
    Q_OBJECT
public:
    // Left of this x a context click belongs to no row.
    static constexpr int contextLeft = 15;

    explicit RVTaskOutlineView(TaskRowHost& host, QWidget* parent = nullptr);

    // Shown centred while the list is empty; empty shows nothing.
    void setEmptyLabel(const QString& label);
    QString emptyLabel() const { return _emptyLabel; }
    // The lowest selected row's rectangle (viewport coordinates); null when nothing is selected.
    QRect rectForSelectedRow() const;
    // The row whose button is held down; -1 when none.
    int pressedButtonRow() const { return _pressedButtonRow; }

protected:
    // Rows are all of one height and a row's change moves no other: the changed rows alone are repainted. (The list
    // view would lay every row out again after any change of a row's data, which repaints every row shown: at each
    // progress report of each download.)
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The row's presenter and the point in its coordinates; null presenter off the rows.
    RVTaskView* presenterAt(QPoint viewportPoint, QPoint* rowPoint) const;

    TaskRowHost& _host;
    QString _emptyLabel;
    int _pressedButtonRow = -1;
};
