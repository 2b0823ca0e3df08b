/*
 * Starts the application and ends it. Launch runs in two phases: the first prepares settings,
 * observers, engine, store and tasks, the second the dialogs, the window and the resumed tasks. If
 * setting up the engine asks for the end, _isTerminateApp stops both phases early. Quitting first
 * closes the preferences and saves the store, which the user may still call off when the save
 * fails, and only then takes the engine and the observers down. The order of the steps matters in
 * both directions, since later ones use what earlier ones set up.
 */
#include "App/AppDelegate.h"

#include "App/Companions/Companions.h"
#include "App/Completion/CompletionActions.h"
#include "App/Desktop/NativeHostManifests.h"
#include "App/Folders/TargetFolders.h"
#include "App/Log/AppLog.h"
#include "App/Log/KavoLogger.h"
#include "App/MediaLibrary/KavoItunesIntegrationHelper.h"
#include "App/Schedule/ScheduleHelperProgram.h"
#include "App/Schedule/Scheduler.h"
#include "App/Scripting/KavoService.h"
#include "App/Seams/CredentialSide.h"
#include "App/Seams/NewTaskDialogSide.h"
#include "App/Seams/PreferencesSide.h"
#include "App/Seams/Prompt.h"
#include "App/Session/TaskSession.h"
#include "App/Speed/SpeedControl.h"
#include "App/Statistics/UsageStatistics.h"
#include "App/Store/TaskStore.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Records/TaskStates.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/Folders.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "Platform/UserDefaults.h"

#include <chrono>
#include <exception>
#include <system_error>

namespace {

Platform::UserDefaults& userDefaults()
{
    return Platform::UserDefaults::standardUserDefaults();
}

// Tells a setting never stored from one stored as false or 0, which reading its value would not.
bool hasSetting(const Platform::Dictionary& settings, std::string_view key)
{
    return settings.find(key) != settings.end();
}

} // namespace

void AppDelegate::launch()
{
    // Must come first: both phases read settings through the singleton.
    KavoSettingsSingleton::setStores(userDefaults(), _environment.keyring);
    applicationWillFinishLaunching();
    applicationDidFinishLaunching();
}

void AppDelegate::applicationWillFinishLaunching()
{
    KavoLogger::debug("Application Launching");
    NativeHostManifests::installAtLaunch(userDefaults());
    Platform::Dictionary& settings = KavoSettingsSingleton::sharedSettingsDictionary();
    // The flag works once: it is set back to 0 and the helper is switched off. A launch without
    // the flag starts the helper if there is a schedule.
    if (hasSetting(settings, "AutoStartOnStartSheduler") && settings["AutoStartOnStartSheduler"].toBool()) {
        KavoSettingsSingleton::setSettingObject(0, "AutoStartOnStartSheduler");
        ScheduleHelperProgram::enableHelperStatic(false);
    } else {
        ScheduleHelperProgram::startIfScheduled();
    }
    visibleTasks().setSortString({});
    _session->setIsShowMessageOnDiskIsFull(true);

    KavoLogger::debug("Init Log messages dictionary");
    _session->initMsgDict();
    KavoLogger::debug("Init notifications");
    addObservers();
    // A finished task that is given a media-library tag later joins that playlist then.
    RVTask::setMediaLibraryHook(&KavoItunesIntegrationHelper::addTask);
    // Before the engine exists, so that none of its events is lost.
    _session->installEventPump();
    KavoLogger::debug("Init download engine");
    initDownloadEngine();
    // Setting up the engine can end in a request to quit. The store is then not taken over, and
    // nothing below may run.
    if (_isTerminateApp)
        return;
    // The order counts: the store is taken before its tags are read, deleted tasks are removed
    // before the load, and the tasks are loaded before they are added to the engine.
    takeOpenedStore();
    rereadTags();
    _session->removeDeletedTasks();
    KavoLogger::debug("Init browsers helper");
    credentials().initBrowsers();
    KavoLogger::debug("Load tasks from storage");
    loadTasksFromStorage();
    KavoLogger::debug("Add tasks");
    _session->addTasksToEngine();
    KavoLogger::debug("Init speed limit scheduller");
    speed().initSpeedSheduler();
    // Put back to false at every launch, whatever the last run left.
    userDefaults().setObject(false, "SpeedUpDown");

    // Set only when absent, so a stored value is not overwritten.
    if (!hasSetting(settings, "SwitchToAllTasks")) {
        settings["SwitchToAllTasks"] = 1;
        KavoSettingsSingleton::save();
    }
    if (userDefaults().objectForKey("EnabledAgent").isAbsent()) {
        userDefaults().setObject(true, "EnabledAgent");
        userDefaults().synchronize();
    }
    // A limit of 0 does not survive a launch: it becomes 5 here and 100 below, while a stored 20
    // stays 20.
    if (userDefaults().integerForKey("SpeedUpLimitationValue") == 0)
        userDefaults().setObject(5, "SpeedUpLimitationValue");
    if (userDefaults().integerForKey("BandLimitationValue") == 0)
        userDefaults().setObject(100, "BandLimitationValue");
    userDefaults().synchronize();
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Launch calls this even when the first phase broke off, so the flag is tested again.
    if (_isTerminateApp)
        return;
    _session->clearStopingJobs();
    _session->setIsShowMessageOnDiskIsFull(true);
    Q_EMIT managersReady();
    newTaskDialog().setTagger(&_store.tagger());
    newTaskDialog().initPassManager();
    newTaskDialog().initUIElements();
    // The main window's speed controls take the stored modes and hand the limit to the engine.
    speed().loadSpeedControlState();
    KavoService::dumpLoadAddresses(std::string(Platform::Folders::applicationIdentifier));

    Platform::Dictionary& settings = KavoSettingsSingleton::sharedSettingsDictionary();
    // Filled from the browsers found, and only while the setting is absent. If none is found it
    // stays absent, and the next launch looks again.
    if (!hasSetting(settings, "speedLimitApp")) {
        Platform::Array browsers;
        for (const std::string& path : credentials().fullPathForBrowsers())
            browsers.emplace_back(path);
        if (!browsers.empty())
            KavoSettingsSingleton::setSettingObject(std::move(browsers), "speedLimitApp");
    }
    Q_EMIT launchFinished();
    // The window first, compact or main as the last run left it: an alert of the tasks that start now (a folder
    // they may not write) stands over it.
    if (Platform::lookup(KavoSettingsSingleton::sharedSettingsDictionary(), "OnlyCompact").toBool())
        Q_EMIT compactWindowRequested();
    else
        showMainWindow();
    _session->autoStartResumedTasks();
    // Until this is true openUris puts off what it is given. It is set before the start arguments
    // are passed on below.
    _isFinishedLoad = true;
    _session->launchFinished();
    completion().checkAssertion();
    _companions->startWithArguments(_environment.arguments);
    statistics().QuenloAlertForAppstore();
    scheduler().applyScheduleRulesIfNeed();
    visibleTasks().refreshCollectionView();
    visibleTasks().applyFilter(visibleTasks().currentFilter());
    visibleTasks().reloadTagsTable();
    _companions->runAgentIfNeed();
    KavoLogger::info("launched with %zu tasks", visibleTasks().rvTasks().size());
    // Index building and the deferred jobs are queued last, so the launch itself does not wait for
    // them.
    _leftovers.add([this] { return addDeferredJobs(); });
    _leftovers.add([this] { return buildTaskIndexes(); });
}

// Works on the indexes until a deadline 10 ms ahead, so that one call holds up the main loop only
// briefly. The quit flag is tested first: once quitting has begun, the store is not touched and
// the result is false.
bool AppDelegate::buildTaskIndexes()
{
    constexpr auto sliceTime = std::chrono::milliseconds(10);
    return !_isTerminateApp && _store.tasker().buildNextIndex(std::chrono::steady_clock::now() + sliceTime);
}

void AppDelegate::showMainWindow()
{
    Q_EMIT mainWindowRequested();
}

// Returns whether the application is to end. A repeated request returns true at once, so the
// shutdown steps run a single time.
bool AppDelegate::requestQuit(bool cancellable)
{
    if (_isTerminateApp)
        return true;
    // An open preferences window stores what it shows before anything is saved.
    preferences().closePrefsWindow();
    // Up to here nothing has been taken down, so after a refusal the application can go on
    // running.
    if (!applicationShouldTerminate(cancellable))
        return false;
    applicationWillTerminate();
    return true;
}

// Saves what must outlast the run and returns whether quitting may go on. With cancellable false a
// failed save is logged but never asked about.
bool AppDelegate::applicationShouldTerminate(bool cancellable)
{
    // The next launch reads this to choose between the compact and the main window.
    KavoSettingsSingleton::setSettingObject(_viewState.isCompactView(), "OnlyCompact");
    _session->keepUnansweredStops();
    _session->finishPlacedFiles();
    Platform::ObjectContext* context = _store.context();
    if (!context)
        return true;
    // Asked before the save, which may leave no changes to report.
    const bool changed = context->hasChanges();
    std::string why;
    // Saves handed to the store before may still be on their way to the disk: quitting waits for every one.
    if (context->save(&why) && context->finishSaves(&why)) {
        if (changed)
            completion().iompAssertionRelease();
        return true;
    }
    KavoLogger::error("could not save the store while quitting: %s", why.c_str());
    if (cancellable) {
        const PromptAnswer answer = prompt().ask({PromptStyle::Warning,
                                                  "Could not save changes while quitting. Quit anyway?",
                                                  "Quitting now will lose any changes you have made since the last "
                                                  "successful save",
                                                  {"Quit anyway", "Cancel"},
                                                  std::nullopt});
        // Any answer but "Quit anyway" keeps the application running.
        if (answer.code != PromptAnswer::firstButton)
            return false;
    }
    // Quitting goes on without the changes, and the exit status reports it.
    _exitStatus = 1;
    completion().iompAssertionRelease();
    return true;
}

void AppDelegate::applicationWillTerminate()
{
    // Set before anything is taken down, so that index building and further quit requests see it.
    _isTerminateApp = true;
    // A batch or a listing still adding ends before the store and the engine go.
    Q_EMIT quitting();
    _session->dropListings();
    scheduler().checkScheduledTasks();
    // Quitting with nothing to save skipped the release above.
    completion().iompAssertionRelease();
    _store.finishDataBaseBackup();
    // Jobs running now stay running in the store and go on at the next start: their wind-down is not recorded.
    engine().SetEventSink({});
    // Shutdown and teardown are guarded separately: when the first throws, the engine is still
    // torn down and the steps after it still run.
    try {
        engine().Shutdown();
    } catch (const std::exception& error) {
        KavoLogger::error("the engine did not take the shutdown: %s", error.what());
    }
    try {
        engine().Teardown(engine().DefaultTeardownBound());
    } catch (const std::exception& error) {
        KavoLogger::error("engine teardown: %s", error.what());
    }
    removeObservers();
    userDefaults().setObject("{{0, 0}, {0, 0}}", "MainWindowFrame");
    _companions->postExitKavoAgentNotification();
    // A failure here sets the status to 1 even if the store was saved; success leaves an earlier 1
    // in place.
    if (!userDefaults().synchronize())
        _exitStatus = 1;
}
