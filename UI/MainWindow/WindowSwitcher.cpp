/*
 * Holds the compact window's controller and a flag for compact mode, and moves both together when
 * the windows change places. Going compact makes the controller if there is none and sets the
 * flag; going back clears the flag, lets the controller go and links an open dialog to the main
 * window again. The windows are reached through the seams, and the outcome is told by signals.
 */
#include "UI/MainWindow/WindowSwitcher.h"

#include "Platform/NotificationCenter.h"
#include "UI/Controls/KavoCustomWindow.h"

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <chrono>

WindowSwitcher::WindowSwitcher(Seams seams, QObject* parent) : QObject(parent), _seams(std::move(seams))
{
    Platform::NotificationCenter::defaultCenter().addObserver(
        this,
        [this](const Platform::Notification&) {
            QTimer::singleShot(std::chrono::milliseconds(300), this, &WindowSwitcher::showCompactWindow);
        },
        SwitchToCompactWindowViewNotification);
}

WindowSwitcher::~WindowSwitcher()
{
    Platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void WindowSwitcher::showCompactWindow()
{
    emit compactWindowWillShow();
    if (!_compact) {
        // The compact window's deletion waits for a later pass and may outlive the switcher.
        _compact = _seams.makeCompactWindow([switcher = QPointer<WindowSwitcher>(this)] {
            if (switcher)
                switcher->switchToFullWindowView();
        });
        _compact->setActiveTasks(_seams.activeTasks);
    }
    _compact->showWindow();
    _compact->initView();
    setCompactView(true);
    emit usageEvent("CompactView");
}

void WindowSwitcher::setCompactView(bool compact)
{
    // Ending compact mode can be asked for twice in one switch, by the close callback and by
    // switchWindow; listeners hear of it once.
    if (compact == _isCompactView)
        return;
    _isCompactView = compact;
    emit compactViewChanged(compact);
}

void WindowSwitcher::dropCompactWindow()
{
    if (!_compact)
        return;
    // _compact is empty from here on, so a second call does nothing and a new show makes a new
    // controller, while the old object lives until the timer fires.
    CompactWindowControl* closing = _compact.release();
    QTimer::singleShot(0, [closing] { delete closing; });
}

void WindowSwitcher::linkNewTaskDialog()
{
    KavoCustomWindow* main = _seams.mainWindow();
    KavoCustomWindow* dialog = _seams.newTaskDialogWindow();
    if (!main || !dialog)
        return;
    main->setModalWnd(dialog);
    dialog->setMainWnd(main);
}

void WindowSwitcher::switchToFullWindowView()
{
    setCompactView(false);
    dropCompactWindow();
    showFullWindow();
}

void WindowSwitcher::showFullWindow()
{
    // Linked first, so that modalWnd() below finds an open dialog and raises it after the main
    // window.
    linkNewTaskDialog();
    emit didShowFullWindow();
    KavoCustomWindow* main = _seams.mainWindow();
    if (!main)
        return;
    main->makeKeyAndOrderFront();
    if (KavoCustomWindow* modal = main->modalWnd())
        modal->makeKeyAndOrderFront();
}

void WindowSwitcher::switchWindow()
{
    if (!_seams.isMainWindowKey() && _compact) {
        // Its close posts "SwitchToFullWindowView", which brings the main window back.
        _compact->window()->close();
        // If the close has already called back, the controller is gone and the flag cleared, and
        // these two calls change nothing.
        dropCompactWindow();
        setCompactView(false);
        linkNewTaskDialog();
        emit mainWindowRequested();
        return;
    }
    // The link is undone on both sides before the main window closes, so neither window still
    // refers to the other in compact mode.
    KavoCustomWindow* main = _seams.mainWindow();
    if (main)
        main->setModalWnd(nullptr);
    if (KavoCustomWindow* dialog = _seams.newTaskDialogWindow())
        dialog->setMainWnd(nullptr);
    // The compact window is shown before the main one closes.
    showCompactWindow();
    if (main)
        main->close();
}

void WindowSwitcher::updateTaskWithUid(uint32_t uid, bool force)
{
    updateCompactTask(uid);
    emit taskUpdated(uid, force);
}

void WindowSwitcher::updateCompactTask(uint32_t uid)
{
    if (_compact && _compact->getCurrenUID() == uid)
        _compact->updateTask(uid);
}

void WindowSwitcher::compactInitView()
{
    _compactInitView.arm(std::chrono::milliseconds(500), [this] {
        if (_compact)
            _compact->initView();
    });
}

void WindowSwitcher::PreferencesAction()
{
    _preferences.arm(std::chrono::milliseconds(0), [this] { emit preferencesRequested(); });
}
