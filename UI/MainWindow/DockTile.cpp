/*
 * Runs the tray icon, its menu and the application icon. Opening the menu fires aboutToShow, and
 * applicationDockMenu then refills it from the seams and the user defaults, so no item has to be
 * kept up to date in between. Choices leave in two ways: as signals, which connectToController
 * ties to the faces, or by triggering a main window action passed in the seams. quitChosen is left
 * for others to connect.
 */
#include "UI/MainWindow/DockTile.h"

#include "App/Seams/AddressFace.h"
#include "App/Seams/CompanionFace.h"
#include "App/Seams/TaskListFace.h"
#include "App/Speed/SpeedControl.h"
#include "Model/Records/TaskStates.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/Localized.h"
#include "UI/MainWindow/TaskCommands.h"

#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>

#include <algorithm>

namespace {

// The string key becomes the object name, so an item can be found whatever language its text is
// in.
QAction* addItem(QMenu& menu, const char* key)
{
    QAction* item = menu.addAction(Localized::text(key));
    item->setObjectName(QLatin1String(key));
    return item;
}

// An item that runs the main window's item of the same command.
QAction* addItem(QMenu& menu, const char* key, QAction* command)
{
    QAction* item = addItem(menu, key);
    if (command)
        QObject::connect(item, &QAction::triggered, command, &QAction::trigger);
    return item;
}

QMenu* addSubmenu(QMenu& menu, const char* key)
{
    QMenu* submenu = menu.addMenu(Localized::text(key));
    submenu->setObjectName(QLatin1String(key));
    submenu->menuAction()->setObjectName(QLatin1String(key));
    return submenu;
}

// Finished tasks, the most recently completed first.
std::vector<RVTask::Ptr> lastTasks(std::vector<RVTask::Ptr> tasks)
{
    // Null entries have to go before the sort, which reads each task's completion time.
    std::erase_if(tasks, [](const RVTask::Ptr& task) { return !task || task->stateValue() != TaskState::finished; });
    // Stable, so tasks completed at the same time keep the order they came in and do not swap
    // places between two openings.
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const RVTask::Ptr& a, const RVTask::Ptr& b) { return a->completeTime() > b->completeTime(); });
    if (tasks.size() > DockTile::lastTasksCount)
        tasks.resize(DockTile::lastTasksCount);
    return tasks;
}

} // namespace

// The lambdas hold references to the faces. The action pointers stay null until the caller fills
// them in, and that has to happen before the seams are moved into the tile.
DockTile::Seams DockTile::controllerSeams(TaskListFace& tasks, CompanionFace& companion)
{
    Seams seams;
    seams.isExistAgent = [&companion] { return companion.isExistAgent(); };
    seams.allTasks = [&tasks] { return tasks.allTasks(); };
    return seams;
}

// Call it once: a second call would connect everything again and run each choice twice.
void DockTile::connectToController(TaskListFace& tasks, AddressFace& address, CompanionFace& companion)
{
    connect(this, &DockTile::newTaskChosen, this, [&address] { address.showAddTaskHandler(); });
    connect(this, &DockTile::enablePluginChosen, this, [&companion] { companion.docMenuEnablePlugin(); });
    connect(this, &DockTile::disablePluginChosen, this, [&companion] { companion.docMenuDisablePlugin(); });
    connect(this, &DockTile::taskChosen, this, [&tasks](uint32_t uid) { TaskCommands::openTask(tasks, uid); });
    connect(this, &DockTile::showMainWindowChosen, this, [&tasks] { tasks.showMainWindow(); });
}

DockTile::DockTile(Seams seams, QObject* parent)
    : QObject(parent),
      _seams(std::move(seams)),
      _menu(std::make_unique<QMenu>()),
      _trayIcon(std::make_unique<QSystemTrayIcon>())
{
    // The menu is rebuilt before it appears, so its items reflect the tasks and settings of that
    // moment.
    connect(_menu.get(), &QMenu::aboutToShow, this, [this] { applicationDockMenu(*_menu); });
    // The tray icon does not take ownership of the menu. It is declared after _menu and so
    // destroyed before it, and never points to a dead menu.
    _trayIcon->setContextMenu(_menu.get());
    _trayIcon->setIcon(QApplication::windowIcon());
    connect(_trayIcon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other reasons are ignored here, such as the context request, which opens the menu
        // instead.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            emit showMainWindowChosen();
    });
}

// Defined here, where QMenu and QSystemTrayIcon are complete types; the header only declares them,
// and the unique pointers need the full types to delete.
DockTile::~DockTile() = default;

// Only direct submenus are deleted by hand, since anything nested deeper dies with its parent and
// would otherwise be deleted twice. Items belong to the menu they were added to, and their
// connections go with them.
void DockTile::applicationDockMenu(QMenu& menu)
{
    // Submenus are children of the menu; clear() only drops their items.
    qDeleteAll(menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
    menu.clear();
    connect(addItem(menu, "menuNewTask"), &QAction::triggered, this, &DockTile::newTaskChosen);
    menu.addSeparator();

    // Without an agent neither plugin item appears; with one, the stored setting decides which of
    // the two is offered.
    if (_seams.isExistAgent && _seams.isExistAgent()) {
        Platform::UserDefaults& defaults = Platform::UserDefaults::standardUserDefaults();
        defaults.synchronize();
        if (defaults.boolForKey("EnabledPlugin"))
            connect(addItem(menu, "menuDisablePlugin"), &QAction::triggered, this, &DockTile::disablePluginChosen);
        else
            connect(addItem(menu, "menuEnablePlugin"), &QAction::triggered, this, &DockTile::enablePluginChosen);
    }

    QMenu* last = addSubmenu(menu, "menuLastTasks");
    for (const RVTask::Ptr& task : lastTasks(_seams.allTasks ? _seams.allTasks() : std::vector<RVTask::Ptr>{})) {
        // A file name is no mnemonic: "&" shows as itself.
        const QString title = QString::fromStdString(task->targetFileName()).replace(u'&', QLatin1String("&&"));
        QAction* item = last->addAction(title);
        // The lambda captures the id and not the task, so an open menu does not keep a deleted
        // task alive.
        const uint32_t uid = task->uidValue();
        item->setData(uid);
        connect(item, &QAction::triggered, this, [this, uid] { emit taskChosen(uid); });
    }

    QMenu* speed = addSubmenu(menu, "menuTransfersSpeedlimit");
    // The stored value is the position in speedItems, so the order of the entries must not change:
    // 2 checks the smart mode, tagged 73. A value outside 0 to 2 leaves all three unchecked.
    const int64_t speedType = Platform::UserDefaults::standardUserDefaults().integerForKey("SpeedLimitType");
    const struct {
        const char* key;
        int tag;
        QAction* command;
    } speedItems[] = {
        {"menuTransfersSpeedlimitNone", 71, _seams.unlimSpeed},
        {"menuTransfersSpeedlimitManual", 72, _seams.limitSpeed},
        {"menuTransfersSpeedlimitSmart", 73, _seams.autoSpeed},
    };
    for (int type = 0; type < 3; ++type) {
        QAction* item = addItem(*speed, speedItems[type].key, speedItems[type].command);
        item->setData(speedItems[type].tag);
        item->setCheckable(true);
        // A click may flip the mark on this item, but the next opening sets it again from the
        // stored value.
        item->setChecked(speedType == type);
    }

    menu.addSeparator();
    addItem(menu, "menuStartAll", _seams.startAllTasks);
    addItem(menu, "menuStopAll", _seams.stopAllTasks);

    // The tray is the way back to a hidden window and out of the program.
    menu.addSeparator();
    connect(addItem(menu, "menuShowKavo"), &QAction::triggered, this, &DockTile::showMainWindowChosen);
    connect(addItem(menu, "menuQuit"), &QAction::triggered, this, &DockTile::quitChosen);
}

void DockTile::setApplicationIconImage(const QImage& image)
{
    const QIcon icon(QPixmap::fromImage(image));
    QApplication::setWindowIcon(icon);
    // The tray icon keeps an icon of its own and does not follow the application's window icon, so
    // it is set separately.
    _trayIcon->setIcon(icon);
}
