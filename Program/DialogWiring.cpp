/*
 * Connects the signals of the credential side and the new-task dialog to the application, its
 * statistics and session, and the intake. The handlers hold plain references, so app and intake
 * must outlive context, whose end cuts the connections. Calling either function twice with the
 * same objects would make its handlers run twice.
 */
#include "Program/DialogWiring.h"

#include "App/AppDelegate.h"
#include "App/Intake/UrlIntake.h"
#include "App/Session/TaskSession.h"
#include "App/Statistics/UsageStatistics.h"
#include "UI/Intake/IntakeCredentials.h"
#include "UI/Intake/KavoNewEditTask.h"

#include <optional>
#include <utility>

void attachDialogs(IntakeCredentials& credentials, KavoNewEditTask& newTask, AppDelegate& app, UrlIntake& intake,
                   const QObject& context)
{
    // Both connections take their own copy, so it may end with this function.
    const auto addPassEvent = [&app](int64_t manual, int64_t count, int64_t type) {
        app.statistics().quenloSendAddPassEvent(manual, count, type);
    };
    QObject::connect(&credentials, &IntakeCredentials::closePasswordManagerWindow, &context,
                     [&app] { app.closePasswordManagerWindow(); });
    QObject::connect(&credentials, &IntakeCredentials::sendAddPassEvent, &context, addPassEvent);
    QObject::connect(&newTask, &KavoNewEditTask::closeNewTaskWindow, &context,
                     [&intake] { intake.closeNewTaskWindow(); });
    QObject::connect(&newTask, &KavoNewEditTask::sendAddPassEvent, &context, addPassEvent);
    connectNewTaskAnswers(newTask, app, intake, context);
}

void connectNewTaskAnswers(KavoNewEditTask& newTask, AppDelegate& app, UrlIntake& intake, const QObject& context)
{
    QObject::connect(&newTask, &KavoNewEditTask::downloadConfirmed, &context, [&intake](Platform::Dictionary& params) {
        // The route is chosen before the parameters are moved away; the move takes them out of the
        // sender's own dictionary.
        const Arrival::Route route = params.contains("urls") ? Arrival::Route::Batch : Arrival::Route::ConfirmedAdd;
        intake.arrive({route, std::move(params)});
    });
    QObject::connect(&newTask, &KavoNewEditTask::editConfirmed, &context,
                     [&app](const Platform::Dictionary& params) { app.session().editTaskComplited(params); });
    // A cancel makes the same call as a confirmed edit, with no parameters to tell them apart.
    QObject::connect(&newTask, &KavoNewEditTask::editCancelled, &context,
                     [&app] { app.session().editTaskComplited(std::nullopt); });
}
