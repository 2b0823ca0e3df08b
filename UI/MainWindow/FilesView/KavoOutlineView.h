#pragma once
// A tree view whose context menu first fixes the selection: a click beside every row deselects all, a click on
// an unselected row selects that row alone; then the delegate's menu shows when it gives one. Main thread only.

#include <QtWidgets/QTreeView>

#include <functional>

class QMenu;

class KavoOutlineView : public QTreeView {
    Q_OBJECT
public:
    // The menu for a context click on the view; null for none. Not owned by the view.
    using MenuForEvent = std::function<QMenu*(QContextMenuEvent* event, QTreeView* view)>;

    explicit KavoOutlineView(QWidget* parent = nullptr);

    void setMenuForEvent(MenuForEvent menuForEvent) { _menuForEvent = std::move(menuForEvent); }
    // The selection fix-up, then the delegate's menu (not shown).
    QMenu* menuForEvent(QContextMenuEvent* event);

protected:
    // Mouse context clicks arrive through the viewport, in its coordinates.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    MenuForEvent _menuForEvent;
};
