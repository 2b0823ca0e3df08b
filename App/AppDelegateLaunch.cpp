#include "App/AppDelegate.h"

#include "App/AppLog.h"
#include "App/KavoLogger.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "Platform/ObjectStore/StoreLock.h"
#include "Platform/UserDefaults.h"

#include <cstdio>
#include <system_error>

namespace {

// The lock beside the store that one Kavo holds for its whole run.
constexpr const char* instanceLockName = "Kavo";

Platform::UserDefaults& userDefaults()
{
    return Platform::UserDefaults::standardUserDefaults();
}

} // namespace

bool AppDelegate::launch()
{
    const std::filesystem::path folder = applicationFilesDirectory();
    std::error_code error;
    // A folder that is a file gets no lock: the store's start-up reports it.
    if (!std::filesystem::exists(folder, error) || std::filesystem::is_directory(folder, error)) {
        std::filesystem::create_directories(folder, error);
        std::string why;
        _instanceLock = Platform::StoreLock::acquire(folder / instanceLockName, &why);
        if (!_instanceLock) {
            std::fprintf(stderr, "Kavo is already running on %s: %s\n", folder.c_str(), why.c_str());
            return false;
        }
    }
    KavoSettingsSingleton::setStores(userDefaults(), _environment.keyring);
    applicationWillFinishLaunching();
    applicationDidFinishLaunching();
    return true;
}

void AppDelegate::applicationWillFinishLaunching()
{
    KavoLogger::debug("Application Launching");
    Platform::Dictionary& settings = KavoSettingsSingleton::sharedSettingsDictionary();
    if (auto found = settings.find("AutoStartOnStartSheduler"); found != settings.end() && found->second.toBool())
        KavoSettingsSingleton::setSettingObject(0, "AutoStartOnStartSheduler");
    _sortString.clear();
    _urlsStack.clear();
    _isShowMessageOnDiskIsFull = true;

    initMsgDict();
    addObservers();
    installEventPump();
    initDownloadEngine();
    if (_isTerminateApp)
        return;
    validateDB();
    _tagger = std::make_unique<KavoTagger>(downloadFolder());
    _tagger->setManagedObjectContext(_context.get());
    loadBookmarks();
    _tasker = std::make_unique<KavoTasker>(
        [this] { return engine().NewJobId(); },
        [this](const KavoTasker::Alert& alert) {
            prompt().ask(
                {alert.style == KavoTasker::Alert::Style::Warning ? PromptStyle::Warning : PromptStyle::Informational,
                 alert.messageText,
                 alert.informativeText,
                 {alert.buttonTitle},
                 std::nullopt});
        },
        [](const Platform::Dictionary& params) { return defaultParamsWithDictionary(params); });
    _tasker->setManagedObjectContext(_context.get());
    _rvTags = _tagger->allTags();
    removeDeletedTasks();
    dialogs().initBrowsers();
    loadTasksFromStorage();
    addTasksToEngine();
    initSpeedSheduler();
    userDefaults().setObject(false, "SpeedUpDown");

    if (settings.find("SwitchToAllTasks") == settings.end()) {
        settings["SwitchToAllTasks"] = 1;
        KavoSettingsSingleton::save();
    }
    if (userDefaults().objectForKey("EnabledAgent").isAbsent()) {
        userDefaults().setObject(true, "EnabledAgent");
        userDefaults().synchronize();
    }
    if (userDefaults().integerForKey("SpeedUpLimitationValue") == 0)
        userDefaults().setObject(5, "SpeedUpLimitationValue");
    if (userDefaults().integerForKey("BandLimitationValue") == 0)
        userDefaults().setObject(100, "BandLimitationValue");
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (_isTerminateApp)
        return;
    _stopingJobsArray.clear();
    _isShowMessageOnDiskIsFull = true;
    finishAction();
    autoStartResumedTasks();
    checkAssertion();
    startWithArguments(_environment.arguments);
    applyScheduleRulesIfNeed();
    windows().setVisibleTasks(_rvVisibleTasks);
    applyFilter(_currentFilter);
    windows().reloadTagsTable();
    windows().showMainWindow();
}

void AppDelegate::finishAction() {}

void AppDelegate::startWithArguments(const std::vector<std::string>& arguments)
{
    (void)arguments;
}

bool AppDelegate::requestQuit(bool cancellable)
{
    if (_isTerminateApp)
        return true;
    if (!applicationShouldTerminate(cancellable))
        return false;
    applicationWillTerminate();
    return true;
}

bool AppDelegate::applicationShouldTerminate(bool cancellable)
{
    (void)cancellable;
    return true;
}

void AppDelegate::applicationWillTerminate()
{
    _isTerminateApp = true;
}
