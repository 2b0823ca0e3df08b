#include "App/Main/IntakeWiring.h"

#include "App/AppDelegate.h"
#include "App/Companions/Companions.h"
#include "App/Intake/UrlIntake.h"
#include "App/Schedule/Scheduler.h"
#include "App/Scripting/KavoApplication.h"
#include "App/Session/TaskSession.h"
#include "App/Store/TaskStore.h"

IntakeParts intakePartsOf(TaskStore& store, AppDelegate& app)
{
    return IntakeParts{.environment = app.environment(),
                       .session = app.session(),
                       .tasker = store.tasker(),
                       .tagger = store.tagger(),
                       .tagging = app.taskTagging(),
                       .scheduler = app.scheduler(),
                       .targetFolders = app.targetFolders(),
                       .visibleTasks = app.visibleTasks(),
                       .statistics = app.statistics()};
}

void connectIntake(AppDelegate& app, UrlIntake& intake)
{
    QObject::connect(&app, &AppDelegate::launchFinished, &intake, [&intake] { intake.launchFinished(); });
    QObject::connect(&app, &AppDelegate::quitting, &intake, [&intake] { intake.quit(); });
    QObject::connect(&app.session(), &TaskSession::editDialogClosed, &intake, [&intake] { intake.dialogFreed(); });
    QObject::connect(&app.session(), &TaskSession::downloadFollowUpDone, &intake, [&intake] { intake.dialogFreed(); });
    QObject::connect(&app.companions(), &Companions::newDownloadAsked, &intake,
                     [&intake] { intake.showAddEditFrame({}); });
}

void connectScripting(KavoApplication& scripting, AppDelegate& app, UrlIntake& intake)
{
    QObject::connect(&scripting, &KavoApplication::linkArrived, &intake, [&intake](const Platform::Dictionary& params) {
        intake.arrive({Arrival::Route::Link, params});
    });
    QObject::connect(&scripting, &KavoApplication::linksArrived, &intake, [&intake](Platform::Dictionary& params) {
        intake.arrive({Arrival::Route::List, std::move(params)});
    });
    QObject::connect(&scripting, &KavoApplication::runScheduledTasksAsked, &intake,
                     [&app] { app.scheduler().runScheduledTasks(); });
}
