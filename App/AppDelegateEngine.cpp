/*
 * Carries the user's stored settings into the download engine and feeds it and the task list at
 * launch. Set-up reads the shared settings dictionary, repairs a few stored values on the way, and
 * hands over proxies through their own setters, the general values in one update and the job
 * limits last. Values out of range are clamped, replaced or refused with a log line instead of
 * stopping the set-up; only missing settings end it, with a prompt and a quit. Stored tasks go to
 * the visible list at once, while held jobs reach the engine in slices.
 */
#include "App/AppDelegate.h"

#include "App/Events/SliceTurns.h"
#include "App/Launch/DeferredJobs.h"
#include "App/Log/AppLog.h"
#include "App/Log/KavoLogger.h"
#include "App/Seams/Prompt.h"
#include "App/Session/TaskSession.h"
#include "App/Store/TaskStore.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/LocalizedStrings.h"
#include "Platform/UserDefaults.h"
#include "RavlinCore/EngineSettings.h"

#include <algorithm>
#include <exception>

namespace {

// The entry the user-agent table must hold at this index, and the index used when the setting is out of range.
constexpr size_t safariAgentIndex = 7;
// Compared whole with the stored entry, so changing this text makes the next set-up replace that
// entry in the user's settings.
constexpr std::string_view safariAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_12_5) AppleWebKit/603.2.4 (KHTML, "
                                         "like Gecko) Version/10.1.1 Safari/603.2.4";

// A missing key gives a shared absent value, so callers can chain conversions without a null
// check. The result is a reference into the dictionary: read it again after storing a setting
// instead of keeping it.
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
    // Clamping to one step outside the valid range keeps a bad port bad. 70000 becomes 65536 and
    // is still refused, while 4294967376 cut straight to 32 bits would turn into a valid-looking
    // 80.
    proxy.port = int(std::clamp<int64_t>(port, -1, 65536));
    proxy.user = block["user"].toString();
    // The keyring holds the password; only an enabled proxy asks for it.
    proxy.password = proxy.enabled ? KavoSettingsSingleton::proxyPassword(blockKey) : std::string();
    proxy.version = int32_t(block["type"].toInt64());
    return proxy;
}

// Logs the clamped port, so a stored 70000 is reported as 65536.
void reportUnusableProxy(bool accepted, std::string_view blockKey, const ProxyBlock& proxy)
{
    if (!accepted)
        KavoLogger::error("%.*s: port %d is outside 1..65535; the proxy is not used", int(blockKey.size()),
                          blockKey.data(), proxy.port);
}

} // namespace

void AppDelegate::initDownloadEngine()
{
    EngineSettings& engineSettings = engine().Settings();
    const std::string supportFolder = applicationFilesDirectory().string();
    engineSettings.Update([&](EngineSettingsValues& values) { values.applicationSupportFolder = supportFolder; });

    // The support folder is already set at this point, but nothing else is. The quit cannot be
    // cancelled, and the return keeps the rest of the set-up from running on settings that do not
    // exist.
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

    // This is a copy, so the corrected entry has to be stored back below. A table of seven entries
    // or fewer has no index 7 and is left alone.
    Platform::Array agents = KavoSettingsSingleton::getUserAgents();
    if (agents.size() > safariAgentIndex && agents[safariAgentIndex].toString() != safariAgent) {
        agents[safariAgentIndex] = safariAgent;
        KavoSettingsSingleton::setSettingObject(agents, "UserAgentArray");
    }
    std::string userAgent;
    if (!agents.empty()) {
        int64_t index = setting(settings, "UserAgentType").toInt64();
        // With 10 agents a stored 12 falls back to 7; with 5 agents it falls back to 4, the last
        // one. The subtraction cannot wrap because the table is not empty here.
        if (index < 0 || uint64_t(index) >= agents.size())
            index = int64_t(std::min(safariAgentIndex, agents.size() - 1));
        userAgent = agents[size_t(index)].toString();
    }

    // A stored 0 is replaced by 2 in the settings themselves. The limit is read below this, or the
    // old 0 would be passed to the engine.
    if (setting(settings, "MaxTaskUploadsActive").toInt64() == 0)
        KavoSettingsSingleton::setSettingObject(2, "MaxTaskUploadsActive");
    const auto maxDownloads = int32_t(setting(settings, "MaxTaskActive").toInt64());
    const auto maxUploads = int32_t(setting(settings, "MaxTaskUploadsActive").toInt64());
    // Kilobytes in 64 bits: a large setting must not wrap.
    const int64_t minBytesPerNewThread = setting(settings, "MinBytesPerNewThread").toInt64() * 1024;
    const auto retries = int32_t(setting(settings, "errorRetryCount").toInt64());

    engineSettings.Update([&](EngineSettingsValues& values) {
        values.anyProxyEnabled = http.enabled || https.enabled || socks.enabled;
        // An empty agent table leaves the engine's own user agent in place.
        if (!agents.empty())
            values.userAgent = userAgent;
        values.httpVersion = "1.1";
        values.minBytesPerNewThread = minBytesPerNewThread;
        values.errorRetryCount = retries;
    });
    // The other settings are already applied, so refused limits cost only the limits.
    try {
        engine().SetMaxActiveJobs(maxDownloads, maxUploads);
    } catch (const std::exception& error) {
        KavoLogger::error("the engine refused its job limits: %s", error.what());
    }
}

void AppDelegate::loadTasksFromStorage()
{
    visibleTasks().loadTasks(_store.tasker().allTask());
}

// Quitting ends the work at once by answering false, even if jobs are still held. Each call is
// bounded by both a job count and the end of the slice.
bool AppDelegate::addDeferredJobs()
{
    constexpr size_t jobsPerSlice = 256;
    return !_isTerminateApp && _engine->addSlice(jobsPerSlice, SliceTurns::sliceEnd());
}
