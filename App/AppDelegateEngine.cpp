#include "App/AppDelegate.h"

#include "App/Events/EntityTexts.h"
#include "App/Folders/TargetFolders.h"
#include "App/Launch/DeferredJobs.h"
#include "App/Log/AppLog.h"
#include "App/Log/KavoLogger.h"
#include "App/Seams/Prompt.h"
#include "App/Seams/WindowSide.h"
#include "App/Session/TaskSession.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Helpers/FindSystemFolder.h"
#include "Model/Records/TaskStates.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/LocalizedStrings.h"
#include "Platform/UserDefaults.h"
#include "RavlinCore/EngineSettings.h"
#include "RavlinCore/Exceptions.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <unistd.h>

namespace {

constexpr uint8_t ftpSchemeType = 3;

// The entry the user-agent table must hold at this index, and the index used when the setting is out of range.
constexpr size_t safariAgentIndex = 7;
constexpr std::string_view safariAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_12_5) AppleWebKit/603.2.4 (KHTML, "
                                         "like Gecko) Version/10.1.1 Safari/603.2.4";

const Platform::Value& setting(const Platform::Dictionary& settings, std::string_view key)
{
    static const Platform::Value absent;
    const auto found = settings.find(key);
    return found == settings.end() ? absent : found->second;
}

struct ProxyBlock {
    bool enabled;
    std::string host;
    int port;
    std::string user;
    std::string password;
    int32_t version;
};

// The port is passed whole: the engine refuses one outside 1..65535 rather than wrapping it.
ProxyBlock proxyBlock(const Platform::Dictionary& settings, std::string_view enabledKey, std::string_view blockKey)
{
    const Platform::Value& block = setting(settings, blockKey);
    ProxyBlock proxy;
    proxy.enabled = setting(settings, enabledKey).toBool();
    proxy.host = block["server"].toString();
    const int64_t port = block["port"].toInt64();
    proxy.port = int(std::clamp<int64_t>(port, -1, 65536));
    proxy.user = block["user"].toString();
    // The keyring holds the password; only an enabled proxy asks for it.
    proxy.password = proxy.enabled ? KavoSettingsSingleton::proxyPassword(blockKey) : std::string();
    proxy.version = int32_t(block["type"].toInt64());
    return proxy;
}

void reportUnusableProxy(bool accepted, std::string_view blockKey, const ProxyBlock& proxy)
{
    if (!accepted)
        KavoLogger::error("%.*s: port %d is outside 1..65535; the proxy is not used", int(blockKey.size()),
                          blockKey.data(), proxy.port);
}

bool isLeftAsItIs(const RVTask& task)
{
    const int state = task.stateValue();
    return state == TaskState::finished || state == TaskState::deleting || TaskState::isFailed(state) ||
           task.isDeletedTaskValue() || (state == TaskState::queued && task.isSuspendedValue());
}

// Held by the engine when added: anything but a queued task that was ever suspended or scheduled.
bool startsSuspended(const RVUrl& url)
{
    return url.stateValue() != TaskState::queued && (!url.isSuspended().isAbsent() || !url.isScheduled().isAbsent());
}

bool isWritableFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    return !folder.empty() && std::filesystem::is_directory(folder, error) && ::access(folder.c_str(), W_OK) == 0;
}

// The package of an unfinished task holds its partial file. Where there is none, one look decides, without the
// safe join that finds the file.
bool hasPackage(const RVTask& task, bool asFolder)
{
    const std::filesystem::path package = task.wrapperPath();
    std::error_code error;
    return !package.empty() &&
           (asFolder ? std::filesystem::is_directory(package, error) : std::filesystem::exists(package, error));
}

} // namespace

void AppDelegate::initDownloadEngine()
{
    EngineSettings& engineSettings = engine().Settings();
    const std::string supportFolder = applicationSupportFolder();
    engineSettings.Update([&](EngineSettingsValues& values) { values.applicationSupportFolder = supportFolder; });

    if (Platform::UserDefaults::standardUserDefaults().objectForKey("GeneralUserSettings").isAbsent()) {
        prompt().ask({PromptStyle::Warning,
                      "msgStartFailed",
                      Platform::localizedStringForKey("infoStartFailedTEVU"),
                      {"OKButton"},
                      std::nullopt});
        requestQuit(false);
        return;
    }
    Platform::Dictionary& settings = KavoSettingsSingleton::sharedSettingsDictionary();

    if (const Platform::Value& bypass = setting(settings, "NOUseProxyServers"); !bypass.isAbsent())
        engineSettings.SetNoProxyList(bypass.toString());
    const ProxyBlock http = proxyBlock(settings, "EnabledHTTPProxy", "HTTPProxy");
    reportUnusableProxy(engineSettings.SetHttpProxy(http.enabled, http.host, http.port, http.user, http.password),
                        "HTTPProxy", http);
    const ProxyBlock https = proxyBlock(settings, "EnabledHTTPSProxy", "HTTPSProxy");
    reportUnusableProxy(engineSettings.SetHttpsProxy(https.enabled, https.host, https.port, https.user, https.password),
                        "HTTPSProxy", https);
    const ProxyBlock socks = proxyBlock(settings, "EnabledSOCKSProxy", "SOCKSProxy");
    reportUnusableProxy(
        engineSettings.SetSocksProxy(socks.enabled, socks.host, socks.port, socks.version, socks.user, socks.password),
        "SOCKSProxy", socks);

    Platform::Array agents = KavoSettingsSingleton::getUserAgents();
    if (agents.size() > safariAgentIndex && agents[safariAgentIndex].toString() != safariAgent) {
        agents[safariAgentIndex] = safariAgent;
        KavoSettingsSingleton::setSettingObject(agents, "UserAgentArray");
    }
    std::string userAgent;
    if (!agents.empty()) {
        int64_t index = setting(settings, "UserAgentType").toInt64();
        if (index < 0 || uint64_t(index) >= agents.size())
            index = int64_t(std::min(safariAgentIndex, agents.size() - 1));
        userAgent = agents[size_t(index)].toString();
    }

    if (setting(settings, "MaxTaskUploadsActive").toInt64() == 0)
        KavoSettingsSingleton::setSettingObject(2, "MaxTaskUploadsActive");
    const auto maxDownloads = int32_t(setting(settings, "MaxTaskActive").toInt64());
    const auto maxUploads = int32_t(setting(settings, "MaxTaskUploadsActive").toInt64());
    // Kilobytes in 64 bits: a large setting must not wrap.
    const int64_t minBytesPerNewThread = setting(settings, "MinBytesPerNewThread").toInt64() * 1024;
    const auto retries = int32_t(setting(settings, "errorRetryCount").toInt64());

    engineSettings.Update([&](EngineSettingsValues& values) {
        values.anyProxyEnabled = http.enabled || https.enabled || socks.enabled;
        if (!agents.empty())
            values.userAgent = userAgent;
        values.httpVersion = "1.1";
        values.minBytesPerNewThread = minBytesPerNewThread;
        values.errorRetryCount = retries;
    });
    try {
        engine().SetMaxActiveJobs(maxDownloads, maxUploads);
    } catch (const std::exception& error) {
        KavoLogger::error("the engine refused its job limits: %s", error.what());
    }
}

void AppDelegate::buildEntity(DownloadEntity& entity, const RVTask::Ptr& task)
{
    const auto url = std::dynamic_pointer_cast<RVUrl>(task);
    if (!url || url->typeValue() != 0)
        return;
    giveTargetIfNone(*url);
    if (const auto referrer = url->referrer(); referrer && !referrer->empty())
        entity.referrer = EntityTexts::escapedUrl(*referrer);
    if (!url->targetFile().empty())
        entity.targetPath = (std::filesystem::path(url->wrapperPath()) / url->targetFileName()).string();
    const std::string object = EntityTexts::requestObject(url->object(), url->urlValue(), url->server());
    entity.object = url->schemeTypeValue() == ftpSchemeType ? EntityTexts::ftpObject(object) : object;
    entity.url = url->urlValue();
    entity.server = url->server();
    entity.scheme = url->scheme().value_or("");
    entity.protocol = url->schemeTypeValue();
    entity.port = uint16_t(url->serverPort().toUInt64());
    entity.priority = int32_t(url->priorityValue());
    entity.useAuthorization = url->useAuthorizationValue();
    if (url->schemeTypeValue() == ftpSchemeType && !url->useAuthorizationValue()) {
        entity.user = "anonymous";
        entity.password = engine().Settings().Snapshot()->anonymousPassword;
    } else if (!url->useAuthorization().isAbsent()) {
        entity.user = url->userName().value_or("");
        entity.password = url->getPassword().value_or("");
    }
    entity.cookies = EntityTexts::cookiePieces(url->cookies().value_or(""));
    entity.isSecureFtp = url->isSecureFtpValue();
    entity.isScheduled = url->isScheduledValue();
    entity.startSuspended = startsSuspended(*url);
    entity.fileSize = url->fileSizeValue();
    entity.threadsCount = url->threadsCountValue();
    entity.contentType = url->contentType().value_or("");
}

void AppDelegate::loadTasksFromStorage()
{
    visibleTasks().loadTasks(_tasker->allTask());
}

void AppDelegate::giveTargetIfNone(RVUrl& url)
{
    if (url.targetFilePath().value_or("").empty() && url.scheme()) {
        url.setDecodedTargetFilePath((targetFolders().downloadFolder() / "noname.tmp").string());
        url.createWrapper();
    }
}

void AppDelegate::addTasksToEngine()
{
    std::vector<RVUrl::Ptr> tasks;
    for (const auto& [uid, task] : _tasker->allTasks())
        if (auto url = std::dynamic_pointer_cast<RVUrl>(task); url && url->typeValue() == 0)
            tasks.push_back(std::move(url));
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const RVUrl::Ptr& a, const RVUrl::Ptr& b) { return a->priorityValue() < b->priorityValue(); });
    for (const RVUrl::Ptr& task : tasks)
        addStoredTaskToEngine(task);
    _session->SaveTasks();
}

void AppDelegate::addStoredTaskToEngine(const RVUrl::Ptr& task)
{
    task->setIsSuportResumeValue(true);
    const int state = task->stateValue();
    const bool hasAddress = task->url() && task->scheme();
    if (!isLeftAsItIs(*task)) {
        if (task->isScheduledValue())
            _session->setTaskState(*task, TaskState::suspended, StateFollowUp::none);
        if (hasPackage(*task, false)) {
            const std::filesystem::path partial = task->targetFile();
            std::error_code error;
            if (!partial.empty() && !std::filesystem::exists(partial, error))
                task->createWrapper();
        }
        // The cookie text lives in the package; a resumed download needs it as much as a new one.
        if (!task->cookies())
            task->readCookies();
    }
    // The job is built from the task as it stands here (the build gives a task without a target one), whenever
    // it is added: the folder check below does not change how it starts.
    if (hasAddress)
        giveTargetIfNone(*task);
    bool startSuspended = startsSuspended(*task);
    if (state != TaskState::finished && state != TaskState::deleting && !task->isDeletedTaskValue() &&
        !(hasPackage(*task, true) && isWritableFolder(std::filesystem::path(task->targetFile()).parent_path())))
        _session->setTaskState(*task, task->isScheduledValue() ? TaskState::scheduled : TaskState::suspended,
                               StateFollowUp::none);
    // A download that was running goes on, unless it was stopped on purpose: a task saved while running,
    // before its first progress report, still carries the intake's "not suspended".
    if (startSuspended && task->stateValue() == TaskState::downloading && !task->isSuspendedValue())
        startSuspended = false;
    // A failed download starts again only when asked to, and shows why it failed until then.
    if (TaskState::isFailed(task->stateValue())) {
        startSuspended = true;
        if (const std::optional<std::string> line = task->errorLine(); line && task->downloadLog().empty())
            task->addLogItem(KavoLogItem(*line, -1, false));
    }
    if (!hasAddress)
        return;
    // A held job takes no turn from another: it can wait until the window shows.
    if (startSuspended)
        _engine->defer(task);
    else
        addStoredJob(task, startSuspended);
}

void AppDelegate::addStoredJob(const RVUrl::Ptr& task, bool startSuspended)
{
    DownloadEntity entity;
    buildEntity(entity, task);
    entity.startSuspended = startSuspended;
    task->getDownloadMapValue(entity.downloadMap);
    entity.downloadLimit = int32_t(task->speedLimitValue());
    entity.validator = task->validator();
    try {
        engine().AddJob(task->uidValue(), entity);
    } catch (const std::exception& error) {
        qCInfo(kavoApp, "task %u has no job: %s", task->uidValue(), error.what());
    }
}

void AppDelegate::addDeferredJobs()
{
    constexpr size_t jobsPerSlice = 256;
    constexpr auto sliceTime = std::chrono::milliseconds(20);
    if (!_isTerminateApp && _engine->addSlice(jobsPerSlice, std::chrono::steady_clock::now() + sliceTime))
        later([this] { addDeferredJobs(); });
}

void AppDelegate::autoStartResumedTasks()
{
    std::vector<RVTask::Ptr> tasks = _tasker->allTask();
    std::stable_sort(tasks.begin(), tasks.end(), [](const RVTask::Ptr& a, const RVTask::Ptr& b) {
        return a->priorityValue() < b->priorityValue();
    });
    for (const RVTask::Ptr& task : tasks)
        if (task->typeValue() == 0 && task->stateValue() == TaskState::suspended && !task->isSuspendedValue() &&
            !task->isScheduledValue())
            singleTaskStart(task->uidValue());
    _isFinishedLoad = true;
}

void AppDelegate::removeDeletedTasks()
{
    _tasker->removeDeletedTasks();
}

void AppDelegate::handNewTaskToEngine(const RVUrl::Ptr& task)
{
    try {
        DownloadEntity entity;
        buildEntity(entity, task);
        // Failed already (no package): the job waits to be started again, as a stored failed one does.
        if (TaskState::isFailed(task->stateValue()))
            entity.startSuspended = true;
        task->saveInfoToFile();
        engine().AddJob(task->uidValue(), entity);
        windows().reloadTagsTable();
    } catch (const std::exception& error) {
        qCCritical(kavoApp) << error.what();
    }
}

void AppDelegate::addJobForTask(const RVUrl::Ptr& task)
{
    DownloadEntity entity;
    buildEntity(entity, task);
    task->getDownloadMapValue(entity.downloadMap);
    // The task's own limit, as its row shows it.
    entity.downloadLimit = int32_t(task->speedLimitValue());
    try {
        engine().AddJob(task->uidValue(), entity);
    } catch (const Exceptions::RunTimeException& error) {
        qCInfo(kavoApp, "task %u has no job: %s", task->uidValue(), error.what());
    }
}
