#pragma once
// The main window controller's command side: the menu bar and the task list's menus with what their items do
// (one table, each item connected once), the shared preview panel fed from the task list's selection, the tray,
// the switch to the compact window, and the bandwidth window.
// Every command guards itself, since a shortcut can fire whatever its menu showed: nothing happens over a
// modal window, and selection commands need the main window shown; start and stop all, which the tray offers
// too, run always. Main thread only.

#include "Model/Records/RVTask.h"
#include "UI/MainWindow/FilesView/PreviewPanel.h"
#include "UI/MainWindow/MainMenusSource.h"

#include <QtCore/QObject>

#include <memory>
#include <optional>
#include <vector>

class AddressFace;
class ApplicationResponder;
class CompanionFace;
class DockTile;
class FileReveal;
class KavoAboutWindowController;
class KavoLogWindowController;
class KavoMainWindowController;
class KavoSpeedWindowController;
class MainMenus;
class MainWindowFace;
class QAction;
class TaskListFace;
class WindowSwitcher;

class MainWindowCommands : public QObject, public PreviewPanelDataSource, public MainMenusSource {
    Q_OBJECT
public:
    // After the controller made its window and panes; it and its faces must outlive this.
    MainWindowCommands(TaskListFace& tasks, AddressFace& address, CompanionFace& companion, MainWindowFace& app,
                       KavoMainWindowController& controller);
    ~MainWindowCommands() override;

    MainMenus& menus() const { return *_menus; }
    WindowSwitcher& switcher() const { return *_switcher; }
    DockTile& dockTile() const { return *_dockTile; }
    KavoSpeedWindowController& speedWindow() const { return *_speedWindow; }
    // The shared preview panel; null until first shown.
    PreviewPanel* previewPanel() const { return _preview.get(); }
    // The log window's controller; null until the log window was first asked for.
    KavoLogWindowController* logWindowController() const { return _logWindow.get(); }

    // Made and centred at the first call; its texts are filled anew at each.
    void showAboutWindow();
    // Null until first shown.
    KavoAboutWindowController* aboutWindowController() const { return _about.get(); }

    // Shows the preview of the selection, or hides it when it shows; nothing with no previewable selection.
    void quickLookAction();
    void quickLookReload();
    void quickLookOrderOut();

    // The log window, made on first use, for the first selected task (none without a selection).
    void showLogWindow();
    // The password manager's window to the front.
    void PasswordManagerAction();

    int numberOfPreviewItemsInPreviewPanel(PreviewPanel& panel) override;
    QUrl previewItemAtIndex(PreviewPanel& panel, int index) override;
    bool previewPanelHandleEvent(PreviewPanel& panel, QKeyEvent& event) override;
    QRect sourceFrameOnScreenForPreviewItem(PreviewPanel& panel, int index) override;

    std::vector<uint32_t> selectedTasksUids() const override;
    RVTask::Ptr taskWithUID(uint32_t uid) const override;
    int currentViewMode() const override;
    int currentFilterMode() const override;
    // The files the preview shows for the selection.
    std::vector<QUrl> quickLookItems() const override;
    QMenu* menuSpeedLimit() const override;
    std::optional<uint32_t> validateDLTaskSpeedLimit(bool taskList) const override;
    QWidget* mainWindow() const override;
    QWidget* compactWindow() const override;
    QWidget* bandwidthWindow() const override;
    QWidget* logWindow() const override;

private:
    struct Command;
    static const std::vector<Command>& commandTable();
    // Each command item connected once to its entry of the table.
    void connectCommands();
    // What the window switcher tells, to the main window and the statistics.
    void connectSwitcher();
    void run(const Command& command, QAction& item);
    // Every shown window of the program above the other programs' windows.
    static void bringAllToFront();
    void selectedTaskDidChange(std::optional<uint32_t> uid);

    TaskListFace& _tasks;
    AddressFace& _address;
    MainWindowFace& _app;
    KavoMainWindowController& _controller;
    std::unique_ptr<ApplicationResponder> _application;
    std::unique_ptr<MainMenus> _menus;
    std::unique_ptr<WindowSwitcher> _switcher;
    std::unique_ptr<DockTile> _dockTile;
    std::unique_ptr<FileReveal> _reveal;
    std::unique_ptr<KavoSpeedWindowController> _speedWindow;
    std::unique_ptr<PreviewPanel> _preview;
    std::unique_ptr<KavoLogWindowController> _logWindow;
    std::unique_ptr<KavoAboutWindowController> _about;
};
