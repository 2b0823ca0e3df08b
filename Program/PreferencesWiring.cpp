/*
 * Joins the preferences window to the application in both directions. attachPreferences runs once
 * and relays the window's signals to the application, its statistics and scheduler, and the music
 * library helper. preferencesOpening returns a function that gathers the window's seams anew at
 * each call and shows the window with them.
 */
#include "Program/PreferencesWiring.h"

#include "App/AppDelegate.h"
#include "App/Main/FaceWiring.h"
#include "App/MediaLibrary/KavoItunesIntegrationHelper.h"
#include "App/Schedule/ScheduleHelperProgram.h"
#include "App/Schedule/Scheduler.h"
#include "App/Statistics/UsageStatistics.h"
#include "UI/Intake/IntakeCredentials.h"
#include "UI/Preferences/BrowsersSeams.h"
#include "UI/Preferences/PreferencesWindowSide.h"

#include <utility>

namespace {

// Each connection made here has `context` as its receiver, so Qt drops it when `context` is
// destroyed. The lambdas hold `app` by reference, which is why it has to live at least as long as
// `context`.
void connectPreferences(PreferencesWindowSide& window, AppDelegate& app,
                        const std::shared_ptr<CompanionFace>& companion, const QObject& context)
{
    QObject::connect(&window, &PreferencesEvents::endAction, &context, [&app] { app.preferencesEditingComplite(); });
    QObject::connect(&window, &PreferencesEvents::quenloSendSettings, &context,
                     [&app](const Platform::Dictionary& changed) { app.statistics().quenloSendSettings(changed); });
    // The function takes the signal's arguments directly and needs no object; `context` only
    // bounds the connection's life.
    QObject::connect(&window, &PreferencesEvents::enableHelper, &context, &ScheduleHelperProgram::enableHelperStatic);
    QObject::connect(&window, &PreferencesEvents::quenloSendAddedNewTag, &context,
                     [&app](const std::string& sender) { app.statistics().quenloSendAddedNewTag(sender); });
    QObject::connect(&window, &PreferencesEvents::quenloSendEventWithNumberValue, &context,
                     [&app](const std::string& name, int64_t number) {
                         app.statistics().quenloSendEventWithNumberValue(name, number);
                     });
    QObject::connect(&window, &PreferencesEvents::addMusicTag, &context,
                     [](const RVTag::Ptr& tag) { KavoItunesIntegrationHelper::addMusicTag(tag); });
    QObject::connect(&window, &PreferencesEvents::removeMusicTag, &context,
                     [](const RVTag& tag) { KavoItunesIntegrationHelper::removeMusicTag(tag); });
    QObject::connect(&window, &PreferencesEvents::tagsChanged, &context, [&app] { app.reloadTags(); });
    connectBrowsers(window, companion, context);
    QObject::connect(&window, &PreferencesEvents::scheduleSettingsChanged, &context,
                     [&app](const Platform::Value& week) { app.scheduler().scheduleSettingsChanged(week); });
    QObject::connect(&window, &PreferencesEvents::sendAddPassEvent, &context,
                     [&app](int64_t manual, int64_t count, int64_t type) {
                         app.statistics().quenloSendAddPassEvent(manual, count, type);
                     });
}

} // namespace

void attachPreferences(PreferencesWindowSide& window, AppDelegate& app, const QObject& context)
{
    connectPreferences(window, app, companionFaceOf(app), context);
}

std::function<void()> preferencesOpening(PreferencesWindowSide& window, AppDelegate& app)
{
    // The companion is fetched once, here, and the returned function keeps a share of it, so it
    // lives as long as any copy of that function. The tagger and the credentials are instead asked
    // for at each opening.
    const std::shared_ptr<CompanionFace> companion = companionFaceOf(app);
    return [&window, &app, companion] {
        PreferencesSeams seams;
        seams.tagger = app.tagger();
        seams.isMusicTag = [](const RVTag& tag) { return KavoItunesIntegrationHelper::isMusicTag(tag); };
        fillBrowsersSeams(seams, companion);
        // The Browsers pane's password manager works on the credential side's logins.
        if (auto* credentials = dynamic_cast<IntakeCredentials*>(&app.credentials())) {
            // The keychain and the capture are passed as plain addresses, which give the window no
            // ownership: the credential side has to outlast its use of them. If the application's
            // credentials are of another type, the cast gives null and these three seams keep
            // their defaults.
            seams.keychain = &credentials->keychain();
            seams.cooker = credentials->cooker();
            seams.capture = &credentials->capture();
        }
        // The seams are local to this call, so they can be moved into the window; the next opening
        // fills a new set.
        window.showPrefsWindow(std::move(seams));
    };
}
