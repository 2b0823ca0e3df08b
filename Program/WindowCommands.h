#pragma once
// What the application tells its windows: each signal of the application, its session, its services and its
// intake, connected once to the windows' operation it asks for. The program connects the main window's controller;
// tests connect their fakes the same way. Every connection is direct: the windows act before the signal returns,
// as the application's next step expects.

#include "App/AppDelegate.h"
#include "App/Completion/CompletionActions.h"
#include "App/Intake/UrlIntake.h"
#include "App/Schedule/Scheduler.h"
#include "App/Session/TaskSession.h"
#include "App/Speed/SpeedControl.h"
#include "App/TaskList/VisibleTasks.h"

#include <QtCore/QObject>

#include <cstdint>

// The connections end with `context`, which `windows` outlives.
template <class Windows>
void connectWindowCommands(AppDelegate& app, UrlIntake& intake, Windows& windows, const QObject* context)
{
    Windows* const w = &windows;
    const auto showMainWindow = [w] { w->showMainWindow(); };
    const auto setStateFilterControl = [w](int filter) { w->setStateFilterControl(filter); };
    QObject::connect(&app, &AppDelegate::managersReady, context, [w] { w->initManagers(); });
    QObject::connect(&app, &AppDelegate::mainWindowRequested, context, showMainWindow);
    QObject::connect(&app, &AppDelegate::compactWindowRequested, context, [w] { w->showCompactWindow(); });
    QObject::connect(&app, &AppDelegate::searchFieldHideRequested, context, [w] { w->hideSearchField(); });
    QObject::connect(&app.session(), &TaskSession::deselectAllRequested, context, [w] { w->deselectAll(); });
    QObject::connect(&app.session(), &TaskSession::logWindowCloseRequested, context, [w] { w->closeLogWindow(); });
    QObject::connect(&app.visibleTasks(), &VisibleTasks::stateFilterRequested, context, setStateFilterControl);
    QObject::connect(&app.visibleTasks(), &VisibleTasks::seedingFilterHideRequested, context,
                     [w] { w->hideSeedingFilterItem(); });
    QObject::connect(&app.speed(), &SpeedControl::speedControlStateLoaded, context,
                     [w] { w->loadSpeedControlState(); });
    QObject::connect(&app.scheduler(), &Scheduler::mainWindowRequested, context, showMainWindow);
    QObject::connect(&app.completion(), &CompletionActions::mainWindowRequested, context, showMainWindow);
    QObject::connect(&intake, &UrlIntake::mainWindowRequested, context, showMainWindow);
    QObject::connect(&intake, &UrlIntake::stateFilterRequested, context, setStateFilterControl);
    QObject::connect(&intake, &UrlIntake::taskAdded, context, [w](uint32_t uid) { w->didAddTask(uid); });
}
