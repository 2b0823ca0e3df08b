#pragma once
// The application's tray presence: a QSystemTrayIcon (a StatusNotifierItem on the desktop bus) whose menu is
// rebuilt each time it opens, a click on it bringing the application forward, and the application icon shared
// by the windows and the tray. Tasks in the menu are carried by id and looked up when clicked, so a task
// deleted while the menu is open is simply not opened. The speed modes and start and stop all are the main
// window's items: the tray's items trigger them, so each command is bound once. Main thread only.

#include "Model/Records/RVTask.h"

#include <QtCore/QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class AddressFace;
class CompanionFace;
class QAction;
class QImage;
class QMenu;
class QSystemTrayIcon;
class TaskListFace;

class DockTile : public QObject {
    Q_OBJECT
public:
    // The menu shows at most this many finished tasks, the most recently completed first.
    static constexpr size_t lastTasksCount = 5;

    struct Seams {
        // Whether the browser-integration agent is installed.
        std::function<bool()> isExistAgent;
        // Every task of the store.
        std::function<std::vector<RVTask::Ptr>()> allTasks;
        // The main window's items the tray offers too; a missing one leaves its tray item doing nothing.
        QAction* unlimSpeed = nullptr;
        QAction* limitSpeed = nullptr;
        QAction* autoSpeed = nullptr;
        QAction* startAllTasks = nullptr;
        QAction* stopAllTasks = nullptr;
    };

    // The answers of the task list's and the companions' faces, without the main window's items; the tile must
    // not outlive the faces.
    static Seams controllerSeams(TaskListFace& tasks, CompanionFace& companion);
    // The tray's choices go to the faces' operations, Quit aside: the main window's commands route it with the
    // menu's.
    void connectToController(TaskListFace& tasks, AddressFace& address, CompanionFace& companion);

    explicit DockTile(Seams seams, QObject* parent = nullptr);
    ~DockTile() override;

    // Replaces the menu's items with the current ones. Items carry their string key as object name.
    void applicationDockMenu(QMenu& menu);

    QSystemTrayIcon& trayIcon() const { return *_trayIcon; }
    QMenu& menu() const { return *_menu; }
    // The icon of every window and of the tray.
    void setApplicationIconImage(const QImage& image);

signals:
    void newTaskChosen();
    void enablePluginChosen();
    void disablePluginChosen();
    // A task of the last tasks; it may be gone by now.
    void taskChosen(uint32_t uid);
    // The Show item, or a click on the icon.
    void showMainWindowChosen();
    void quitChosen();

private:
    Seams _seams;
    std::unique_ptr<QMenu> _menu;
    std::unique_ptr<QSystemTrayIcon> _trayIcon;
};
