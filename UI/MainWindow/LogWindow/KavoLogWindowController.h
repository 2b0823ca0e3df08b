#pragma once
// The log window: one task's log lines in a table (time and message), refreshed every two seconds while the
// window shows and the log grew, copied line by line or whole to the clipboard, and saved to a file. It follows
// one task at a time by its id, so a task deleted meanwhile shows nothing rather than a stale record. The
// refresh timer runs only while the window is shown: every close or hide stops it. Main thread only.

#include "Model/Records/RVTask.h"
#include "UI/Controls/ActionRouter.h"

#include <QtCore/QDate>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class KavoHelpButton;
class QAbstractButton;
class QAction;
class QLabel;
class QPushButton;
class QMenu;
class QTableView;
class QWidget;
class LogTableModel;

class KavoLogWindowController : public QObject, public ActionResponder {
    Q_OBJECT
public:
    static constexpr int refreshIntervalMs = 2000;

    struct Seams {
        // Null when the task is gone.
        std::function<RVTask::Ptr(uint32_t uid)> taskWithUID;
        // Brings the main (or compact) window back when the log window closes.
        std::function<void()> showMainWindow;
        // Today, for the suggested file name; the system date when empty.
        std::function<QDate()> today;
    };

    // The window is made at once, hidden.
    explicit KavoLogWindowController(Seams seams, QObject* parent = nullptr);
    ~KavoLogWindowController() override;

    QWidget* window() const { return _window.get(); }
    QTableView* logTable() const { return _logTable; }
    QMenu* logMenu() const { return _logMenu.get(); }
    // Opens the help page.
    QAbstractButton* helpButton() const;
    // Closes the window.
    QAbstractButton* cancelButton() const;
    // The name of the download whose lines are shown.
    QLabel* taskNameLabel() const { return _taskName; }
    const QTimer& logRefreshTimer() const { return _logRefreshTimer; }

    // The task shown; null for none, which keeps the last uid.
    RVTask::Ptr task() const;
    void setTask(const RVTask::Ptr& task);
    uint32_t uid() const { return _uid; }
    bool isWindowShowed() const { return _isWindowShowed; }
    bool isWindowKey() const;

    // Shows the window and brings it to the front.
    void showWindow();
    // Reloads the table now, and starts the refresh timer when the window shows.
    void reloadLog();
    // Closes the window as its close button does.
    void close();

    // The selected lines, else the line last context-clicked, as log text on the clipboard.
    void copyLogLinesToPasteboard();
    void copyFullLogToPasteboard();
    // Asks where to save the log, proposing "Kavo3_<month>_<day>_<year>.log"; warns when the file is not written.
    void saveToFileAction();
    static QString suggestedLogFileName(const QDate& day);

    bool respondsToAction(StandardAction action) const override;
    void performAction(StandardAction action, QObject* sender) override;

signals:
    // It opened or closed, or follows another task.
    void showedChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void logRefresh();
    void reloadTable();
    void showTaskName();
    void menuWillOpen();
    void tableContextMenuRequested(const QPoint& position);
    void startRefreshTimer();
    void windowWillClose();

    Seams _seams;
    std::unique_ptr<QWidget> _window;
    QTableView* _logTable = nullptr;
    KavoHelpButton* _helpButton = nullptr;
    QPushButton* _cancelButton = nullptr;
    QLabel* _taskName = nullptr;
    std::unique_ptr<LogTableModel> _model;
    std::unique_ptr<QMenu> _logMenu;
    QTimer _logRefreshTimer;
    uint32_t _uid = 0;
    bool _hasTask = false;
    // The task whose lines the table holds.
    std::optional<uint32_t> _loadedUid;
    bool _isWindowShowed = false;
    int _clickedRow = -1;
};
