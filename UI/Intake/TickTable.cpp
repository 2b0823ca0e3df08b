/*
 * Builds the table view that the list windows share and ties a context menu to it. make sets up
 * the view over the given model; attachMenu then answers each menu request by passing the actions'
 * tags to the caller's rule through validateMenu, so the items are current before the menu shows.
 */
#include "UI/Intake/TickTable.h"

#include "UI/Controls/SkinnedCells.h"

#include <QtGui/QAction>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTableView>

namespace TickTable {

QTableView* make(QAbstractItemModel* model, bool sortable)
{
    auto* view = new QTableView;
    // The model comes first because the per-section header calls below need its columns to exist,
    // three at least.
    view->setModel(model);
    view->setAlternatingRowColors(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideMiddle);
    // The view does not own a delegate set on it, so the delegate is made its child.
    view->setItemDelegateForColumn(0, new KavoFileCheckCell(view));
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(22);
    QHeaderView* header = view->horizontalHeader();
    header->setHighlightSections(false);
    header->setMinimumSectionSize(22);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->resizeSection(0, 26);
    header->resizeSection(1, 26);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    // No column is sorted until the user clicks one.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the header's indicator, so the indicator is cleared before
    // this.
    view->setSortingEnabled(sortable);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    return view;
}

void attachMenu(QTableView* view, QMenu* menu, std::function<bool(int tag)> validate)
{
    QObject::connect(view, &QWidget::customContextMenuRequested, menu, [view, menu, validate](const QPoint& at) {
        validateMenu(menu, validate);
        // A scroll area reports the point in viewport coordinates.
        menu->popup(view->viewport()->mapToGlobal(at));
    });
}

void validateMenu(QMenu* menu, const std::function<bool(int tag)>& validate)
{
    for (QAction* action : menu->actions())
        action->setEnabled(validate(action->data().toInt()));
}

} // namespace TickTable
