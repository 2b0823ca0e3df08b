#pragma once
// The table both list windows show their ticked rows in, and the context menu whose items follow the model's
// rule for their tags (kept in each action's data).

#include <functional>

class QAbstractItemModel;
class QMenu;
class QTableView;

namespace TickTable {

// Whole-row single selection, alternating rows, narrow tick and icon columns (the first two), the third
// stretched; header clicks sort when `sortable`.
QTableView* make(QAbstractItemModel* model, bool sortable);
// Validates the menu and shows it where the table asks for a context menu.
void attachMenu(QTableView* view, QMenu* menu, std::function<bool(int tag)> validate);
void validateMenu(QMenu* menu, const std::function<bool(int tag)>& validate);

} // namespace TickTable
