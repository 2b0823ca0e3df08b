#pragma once
// The application's menus: the menu bar (File, Edit, View with its sort submenu, Transfers, Window, Help), the
// task list's two context menus, their titles, the sort state with its tick marks, and the states each menu
// takes when it opens. Items are found by their outlet name (their object name); their owner connects each
// item's `triggered` to its command once. The File menu is re-enabled whole when it closes, so that its
// shortcuts keep working; its handlers guard themselves. Main thread only.

#include "Model/Records/RVTask.h"
#include "UI/MainWindow/MainMenusSource.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QUrl>
#include <QtWidgets/QMenuBar>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QWidget;

class MainMenus : public QObject {
    Q_OBJECT
public:
    // The sort keys of the task list.
    static constexpr const char* prioritySort = "priority";
    static constexpr const char* dateSort = "createTime";
    static constexpr const char* nameSort = "targetFileNameRepresentationLowerCase";
    static constexpr const char* sizeSort = "fileSize";

    // An item of the per-task download-limit submenus.
    struct TaskSpeedLimitItem {
        QString title;
        // The limit in KB/s; 0 removes it.
        int kilobytes = 0;
        bool isSeparator = false;
    };

    // `source` answers what the menus ask when one opens; it must outlive them.
    explicit MainMenus(const MainMenusSource& source, std::vector<TaskSpeedLimitItem> taskSpeedLimitItems = {},
                       QObject* parent = nullptr);
    ~MainMenus() override;

    // The window that shows the bar takes it over (QMainWindow::setMenuBar, QLayout::setMenuBar).
    QMenuBar& menuBar() const { return *_menuBar; }
    QMenu& fileMenu() const { return *_mmFile; }
    QMenu& editMenu() const { return *_mmEdit; }
    QMenu& viewMenu() const { return *_mmView; }
    QMenu& sortMenu() const { return *_mmSort; }
    QMenu& transfersMenu() const { return *_mmTransfers; }
    QMenu& speedLimitMenu() const { return *_mmSpeedLimit; }
    QMenu& taskSpeedLimitMenu() const { return *_mmDSpeedLimit; }
    QMenu& taskListSpeedLimitMenu() const { return *_mDlSpeedLimit; }
    QMenu& windowMenu() const { return *_mmWindow; }
    QMenu& helpMenu() const { return *_mmHelp; }
    QMenu& taskContextMenu() const { return *_cmTasks; }
    QMenu& listContextMenu() const { return *_cntxMenu; }
    // The item of that outlet name in any of the menus; null when there is none.
    QAction* item(const QString& outlet) const;
    // The item's window or dialog is not made: it stays disabled whatever the opening of its menu decides.
    void setUnavailable(const QString& outlet);

    // Reads "taskSortType" and "taskSortAsk" from the settings and ticks both sort menus.
    void initSorting();
    const std::string& sortString() const { return _sortString; }
    bool sortAsk() const { return _sortAsk; }
    // A sort item of either sort menu was chosen.
    void menuSortAction(QAction* sender);

    // The context menu of the task list: the task menu with a selection, else the sort menu.
    QMenu* menuForTaskList();

    void menuWillOpen(QMenu* menu);
    void menuDidClose(QMenu* menu);

    // "&" in a file name would otherwise mark a mnemonic.
    static QString escapedTitle(const QString& text);

signals:
    // The sort changed in the task view: the controller takes the new state and orders the list again.
    void sortChanged(const std::string& sortString, bool sortAsk);
    // An item of a per-task download-limit submenu was chosen.
    void taskSpeedLimitChosen(int kilobytes);

private:
    struct Selection;
    Selection selection() const;
    bool hasModalWindow() const;
    QString quickLookTitle(const std::vector<QUrl>& items) const;

    void buildMenus();
    QAction* add(QMenu* menu, const char* outlet, const char* key);
    QAction* addHeading(QMenu* menu, const char* outlet, const char* key);
    QMenu* addSubmenu(QMenu* menu, const char* outlet, const char* key);
    void set(const char* outlet, bool enabled);
    void show(const char* outlet, bool visible);
    void title(const char* outlet, const char* key);
    void adjustOpeningMenu(QMenu* menu);
    void disableUnavailable();
    void openFileMenu(const Selection& selection);
    void openTaskContextMenu(const Selection& selection);
    void openTransfersMenu(const Selection& selection);
    void openWindowMenu(const Selection& selection);
    void openEditMenu(const Selection& selection);
    void openSortMenu();
    void openViewMenu();
    void refillSpeedLimitMenu();
    void fillTaskSpeedLimitMenu(QMenu* menu);
    void tickTaskSpeedLimit(QMenu* menu);
    void tickSortKey(const std::string& key);
    void tickSortDirection(bool ascending);

    const MainMenusSource& _source;
    // The items of both per-task download-limit submenus, in order.
    const std::vector<TaskSpeedLimitItem> _taskSpeedLimitItems;
    QPointer<QMenuBar> _menuBar;
    std::unique_ptr<QMenu> _cmTasks;
    std::unique_ptr<QMenu> _cntxMenu;
    QMenu* _mmFile = nullptr;
    QMenu* _mmEdit = nullptr;
    QMenu* _mmView = nullptr;
    QMenu* _mmSort = nullptr;
    QMenu* _mmTransfers = nullptr;
    QMenu* _mmSpeedLimit = nullptr;
    QMenu* _mmDSpeedLimit = nullptr;
    QMenu* _mmWindow = nullptr;
    QMenu* _mmHelp = nullptr;
    QMenu* _mDlSpeedLimit = nullptr;
    QHash<QString, QAction*> _items;
    QSet<QString> _unavailable;
    std::string _sortString = prioritySort;
    bool _sortAsk = true;
};
