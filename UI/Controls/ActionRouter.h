#pragma once
// Actions without a target (the title-bar buttons, the standard menu commands) travel a chain of responders:
// the focus widget, its parents up to its window, the window's controller, then the application's handler.
// The first that responds performs the action; a menu item is validated by the same walk. Main thread only.

#include <QtCore/QPointer>
#include <QtGui/QKeySequence>

class QAction;
class QMenu;
class QObject;
class QWidget;

enum class StandardAction {
    performClose,
    performMiniaturize,
    performZoom,
    terminate,
    cancel,
    cut,
    copy,
    paste,
    selectAll
};

// "performClose:" and the like: the names menus and logs know them by.
const char* actionName(StandardAction action);

class ActionResponder {
public:
    virtual ~ActionResponder() = default;
    virtual bool respondsToAction(StandardAction action) const = 0;
    virtual void performAction(StandardAction action, QObject* sender) = 0;
    // Whether a menu item of the action is enabled; asked only of a responder that responds to it.
    virtual bool validateAction(StandardAction) const { return true; }
};

namespace ActionRouter {

// The controller answers for its window after the window itself; null removes it. Not owned.
void setWindowController(QWidget* window, ActionResponder* controller);
// The last link of every chain; null removes it. Not owned.
void setApplicationHandler(ActionResponder* handler);

// Where a chain starts for a window: its focus widget, else the window itself.
QWidget* firstResponder(QWidget* window);

// Walks from `start` (null: the focus widget, else the active window) and performs the action at the first
// responder. False when nothing in the chain responds.
bool sendAction(StandardAction action, QObject* sender, QWidget* start = nullptr);
// Enabled when some responder in the chain responds and validates it.
bool validate(StandardAction action, QWidget* start = nullptr);

// A menu action of a standard action (with its usual shortcut) that sends it when triggered.
QAction* createAction(StandardAction action, const QString& title, QObject* parent);
// Enables or disables every standard action of the menu by the walk from the focus widget.
void validateMenu(QMenu* menu);

} // namespace ActionRouter
