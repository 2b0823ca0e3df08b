/*
 * Routes standard menu actions to whichever object in the focus chain answers them. The walk
 * climbs from a start widget to its window, then asks the window's registered controller and last
 * the application handler; sending and validating share it, so an item is enabled by the same
 * responder that would perform it. Actions made here carry their kind as a property, by which a
 * menu's items are validated later. The registry is one shared, unlocked object that holds plain
 * pointers, so it belongs to the GUI thread and whoever registers a responder must keep it alive.
 */
#include "UI/Controls/ActionRouter.h"

#include <QtCore/QHash>
#include <QtGui/QAction>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

#include <memory>

namespace {

const char* const actionProperty = "kavoStandardAction";

struct Registry {
    QHash<const QWidget*, ActionResponder*> controllers;
    ActionResponder* application = nullptr;
};

Registry& registry()
{
    // Built on first use, so it does not depend on the order in which other static objects are set
    // up.
    static Registry shared;
    return shared;
}

// Qt's own editing widgets answer the editing actions as AppKit's text views do.
class EditingWidgetResponder : public ActionResponder {
public:
    explicit EditingWidgetResponder(QWidget* widget) : _widget(widget) {}

    bool respondsToAction(StandardAction action) const override
    {
        const bool editing = action == StandardAction::cut || action == StandardAction::copy ||
                             action == StandardAction::paste || action == StandardAction::selectAll;
        if (qobject_cast<QLineEdit*>(_widget) || qobject_cast<QTextEdit*>(_widget) ||
            qobject_cast<QPlainTextEdit*>(_widget))
            return editing;
        // A list or table answers selectAll alone; a copy passes on to the widgets above it, whose
        // controller may know what to copy.
        if (qobject_cast<QAbstractItemView*>(_widget))
            return action == StandardAction::selectAll;
        return false;
    }

    void performAction(StandardAction action, QObject*) override
    {
        if (auto* line = qobject_cast<QLineEdit*>(_widget))
            perform(line, action);
        else if (auto* text = qobject_cast<QTextEdit*>(_widget))
            perform(text, action);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(_widget))
            perform(plain, action);
        else if (auto* view = qobject_cast<QAbstractItemView*>(_widget))
            view->selectAll();
    }

    bool validateAction(StandardAction action) const override
    {
        // A read-only editor still responds to cut and paste but reports them as disabled, which
        // ends the search there: the item goes grey and is not offered to a responder further up.
        if (action == StandardAction::cut || action == StandardAction::paste) {
            if (auto* line = qobject_cast<QLineEdit*>(_widget))
                return !line->isReadOnly();
            if (auto* text = qobject_cast<QTextEdit*>(_widget))
                return !text->isReadOnly();
            if (auto* plain = qobject_cast<QPlainTextEdit*>(_widget))
                return !plain->isReadOnly();
        }
        // Copy and selectAll count as valid whatever the selection or content.
        return true;
    }

private:
    // The three editor classes have these slots by the same names but no common base that declares
    // them, hence a template.
    template <class Editor> static void perform(Editor* editor, StandardAction action)
    {
        if (action == StandardAction::cut)
            editor->cut();
        else if (action == StandardAction::copy)
            editor->copy();
        else if (action == StandardAction::paste)
            editor->paste();
        else if (action == StandardAction::selectAll)
            editor->selectAll();
    }

    // Not owned. The adapter is made for one link of a walk and gone after it.
    QWidget* _widget;
};

// The responder of one link of the chain: the widget itself when it is one, else Qt's editing widgets.
ActionResponder* responderOf(QWidget* widget, std::unique_ptr<ActionResponder>& adapter)
{
    // The cast crosses from QWidget to an unrelated base, so it works only for widgets that also
    // inherit ActionResponder.
    if (auto* responder = dynamic_cast<ActionResponder*>(widget))
        return responder;
    // The caller's pointer owns the adapter, and the answer is valid only as long as that pointer
    // lives. A widget that is no editor or item view gets one too, which responds to nothing.
    adapter = std::make_unique<EditingWidgetResponder>(widget);
    return adapter.get();
}

// Calls `visit` on each responder of the chain until it answers true.
template <class Visit> void walk(StandardAction action, QWidget* start, Visit visit)
{
    // With neither a focused widget nor an active window the loop below is skipped, and only the
    // application handler is left to ask.
    if (!start)
        start = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    QWidget* window = nullptr;
    // The climb stops at the first window, although a dialog may have a parent: an action in a
    // dialog does not reach the window that owns it.
    for (QWidget* w = start; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        std::unique_ptr<ActionResponder> adapter;
        ActionResponder* responder = responderOf(w, adapter);
        // The walk returns straight after a visit that answers true and touches no widget again,
        // as the action may have closed and deleted the window.
        if (responder->respondsToAction(action) && visit(responder))
            return;
        // The last widget visited is the window, whose controller is asked next.
        window = w;
    }
    // A controller comes after all of the window's widgets, so a focused editor takes Copy before
    // its window's controller can.
    if (ActionResponder* controller = window ? registry().controllers.value(window) : nullptr)
        if (controller->respondsToAction(action) && visit(controller))
            return;
    if (ActionResponder* application = registry().application)
        if (application->respondsToAction(action))
            visit(application);
}

} // namespace

const char* actionName(StandardAction action)
{
    switch (action) {
    case StandardAction::performClose:
        return "performClose:";
    case StandardAction::performMiniaturize:
        return "performMiniaturize:";
    case StandardAction::performZoom:
        return "performZoom:";
    case StandardAction::terminate:
        return "terminate:";
    case StandardAction::cancel:
        return "cancel:";
    case StandardAction::cut:
        return "cut:";
    case StandardAction::copy:
        return "copy:";
    case StandardAction::paste:
        return "paste:";
    case StandardAction::selectAll:
        return "selectAll:";
    }
    // Reached only by a value outside the listed actions.
    return "";
}

namespace ActionRouter {

void setWindowController(QWidget* window, ActionResponder* controller)
{
    // Null removes the entry. A controller that dies before its window must be taken out this way,
    // since only the window's end is watched.
    Registry& r = registry();
    if (!controller) {
        r.controllers.remove(window);
        return;
    }
    // Replacing a controller finds the window already in the table and adds no second connection.
    // The entry has to go with the window, or a new widget at the same address would inherit its
    // controller.
    if (!r.controllers.contains(window))
        QObject::connect(window, &QObject::destroyed, [window] { registry().controllers.remove(window); });
    r.controllers.insert(window, controller);
}

void setApplicationHandler(ActionResponder* handler)
{
    // One handler at a time: a new one replaces the old, and null leaves the chain without a last
    // link.
    registry().application = handler;
}

QWidget* firstResponder(QWidget* window)
{
    if (!window)
        return nullptr;
    // A window remembers its focused child even while another window is active, so this works for
    // background windows, where the application's focus widget would point elsewhere.
    QWidget* focus = window->focusWidget();
    return focus ? focus : window;
}

bool sendAction(StandardAction action, QObject* sender, QWidget* start)
{
    bool sent = false;
    // The first responder that answers the action gets it and ends the walk. Its validateAction is
    // not asked here, so a caller that must respect it calls validate first.
    walk(action, start, [&](ActionResponder* responder) {
        responder->performAction(action, sender);
        sent = true;
        return true;
    });
    return sent;
}

bool validate(StandardAction action, QWidget* start)
{
    bool enabled = false;
    // The first responder decides, even with a no: for a focused read-only line edit, Cut is
    // disabled whatever its window's controller says. With no responder at all the result stays
    // false.
    walk(action, start, [&](ActionResponder* responder) {
        enabled = responder->validateAction(action);
        return true;
    });
    return enabled;
}

QAction* createAction(StandardAction action, const QString& title, QObject* parent)
{
    auto* item = new QAction(title, parent);
    // Stored as a plain int, which validateMenu reads back to tell these items from others in the
    // menu.
    item->setProperty(actionProperty, int(action));
    switch (action) {
    case StandardAction::performClose:
        item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
        break;
    case StandardAction::performMiniaturize:
        item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
        break;
    case StandardAction::terminate:
        item->setShortcut(QKeySequence::Quit);
        // Quit is the program's key, not its window's: it quits from the New Download window or a list too.
        item->setShortcutContext(Qt::ApplicationShortcut);
        break;
    case StandardAction::cut:
        item->setShortcut(QKeySequence::Cut);
        break;
    case StandardAction::copy:
        item->setShortcut(QKeySequence::Copy);
        break;
    case StandardAction::paste:
        item->setShortcut(QKeySequence::Paste);
        break;
    case StandardAction::selectAll:
        item->setShortcut(QKeySequence::SelectAll);
        break;
    // Zoom and cancel get no shortcut here.
    default:
        break;
    }
    // No start widget is passed, so the focus at the moment of triggering picks the responder, not
    // the one at creation. The item is also the connection's context, which ends the connection
    // with it.
    QObject::connect(item, &QAction::triggered, item, [item, action] { sendAction(action, item); });
    return item;
}

void validateMenu(QMenu* menu)
{
    for (QAction* item : menu->actions()) {
        const QVariant action = item->property(actionProperty);
        // Items without the property were not made by createAction and keep their state. The
        // result holds for the focus of this moment, so the menu needs validating again each time
        // before it is shown.
        if (action.isValid())
            item->setEnabled(validate(StandardAction(action.toInt())));
    }
}

} // namespace ActionRouter
