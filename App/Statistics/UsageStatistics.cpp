/*
 * Turns user actions and changed settings into named usage events, and passes them on only while
 * the stored consent allows it. The feature methods choose a name and a value and end in one of
 * the typed senders, each of which asks needSendStatistic again, so a changed consent counts from
 * the next event on. Quenlo's enabled flag is a copy made by initQuenlo; the senders go by the
 * user defaults instead. saveSender is apart from this path: it writes a record for later and asks
 * for no consent.
 */
#include "App/Statistics/UsageStatistics.h"

#include "App/Seams/Prompt.h"
#include "App/Statistics/Quenlo.h"
#include "Model/Records/RVTag.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "Platform/LocalizedStrings.h"
#include "Platform/UserDefaults.h"

#include <set>

namespace {

// Which program the statistics service counts: settings, with the values the service gave us.
constexpr const char* applicationIdKey = "QuenloApplicationId";
constexpr const char* applicationKeyKey = "QuenloApplicationKey";
constexpr const char* defaultApplicationId = "27";
constexpr const char* defaultApplicationKey = "#kv3a7fTarvexKavoLinuxLocal01";

Platform::UserDefaults& statisticsDefaults()
{
    return Platform::UserDefaults::standardUserDefaults();
}

std::string stringSetting(const char* key, const char* fallback)
{
    // A value of another type counts as not set; an empty string is still a string and is used as
    // it is.
    const Platform::Value value = statisticsDefaults().objectForKey(key);
    return value.isString() ? value.toString() : fallback;
}

std::string speedLimitTypeText(int64_t type)
{
    // Any number other than 1 or 2 reads as "Unlim", just as limitedSpeed gives no limit for an
    // unknown mode.
    return type == 1 ? "Manual" : type == 2 ? "Auto" : "Unlim";
}

// Whether the parameter is present and its text differs from the task's.
bool differs(const Platform::Dictionary& params, std::string_view key, const std::optional<std::string>& current)
{
    const Platform::Value& value = Platform::lookup(params, key);
    return !value.isAbsent() && value.toString() != current.value_or("");
}

bool differsAsInteger(const Platform::Dictionary& params, std::string_view key, int64_t current)
{
    // An absent parameter means the edit does not touch that field, so it is no difference,
    // whatever the task holds.
    const Platform::Value& value = Platform::lookup(params, key);
    return !value.isAbsent() && value.toInt64() != current;
}

} // namespace

UsageStatistics::UsageStatistics(Prompt& prompt, TaskWithUid taskWithUID)
    : _prompt(prompt), _taskWithUID(std::move(taskWithUID))
{
    initQuenlo();
    Quenlo::sharedQuenlo().setApplicationId(stringSetting(applicationIdKey, defaultApplicationId));
    Quenlo::sharedQuenlo().setApplicationKey(stringSetting(applicationKeyKey, defaultApplicationKey));
}

bool UsageStatistics::needSendStatistic()
{
    // Tests for absence, not for false: a stored false is a refusal and must not be overwritten by
    // the default. On the first call this query also writes to the user defaults.
    const Platform::Value send = statisticsDefaults().objectForKey("SendQuenlo");
    if (!send.isAbsent())
        return send.toBool();
    statisticsDefaults().setObject(true, "SendQuenlo");
    statisticsDefaults().synchronize();
    return true;
}

void UsageStatistics::initQuenlo()
{
    const bool send = needSendStatistic();
    if (Quenlo::sharedQuenlo().enabled() != send)
        Quenlo::sharedQuenlo().setEnabled(send);
}

void UsageStatistics::quenloSendEvent(const std::string& name)
{
    quenloSendEventWithStringValue(name, std::string());
}

void UsageStatistics::quenloSendEventWithStringValue(const std::string& name, const std::optional<std::string>& value)
{
    // A missing value does not suppress the event; it goes out with empty text.
    if (needSendStatistic())
        Quenlo::sendEventWithStringValue(name, value.value_or(""));
}

void UsageStatistics::quenloSendEventWithNumberValue(const std::string& name, const Platform::Value& value)
{
    // An absent value is sent as the number 0.
    if (needSendStatistic())
        Quenlo::sendEventWithNumberValue(name, value.isAbsent() ? Platform::Value(0) : value);
}

void UsageStatistics::quenloSendEventWithDictionaryValue(const std::string& name, const Platform::Value& value)
{
    if (needSendStatistic())
        Quenlo::sendEventWithDictionary(name, value.toDictionary());
}

void UsageStatistics::QuenloAlertForAppstore()
{
    if (!statisticsDefaults().objectForKey("QuenloTEVUAlert").isAbsent())
        return;
    // Any stored value, even this false, marks the alert as shown. It is set before asking, so
    // another call made while the prompt is open returns at once instead of asking twice.
    statisticsDefaults().setObject(false, "QuenloTEVUAlert");
    // No key equivalents: neither Return nor Escape answers it.
    const PromptAnswer answer = _prompt.ask({PromptStyle::Warning,
                                             "alert-quenlo-title",
                                             Platform::localizedStringForKey("alert-quenlo-message"),
                                             {"alert-quenlo-ok", "alert-quenlo-cancel"},
                                             std::nullopt});
    // Only the second button refuses; every other answer code is stored as consent.
    statisticsDefaults().setObject(answer.code != PromptAnswer::secondButton, "SendQuenlo");
    statisticsDefaults().synchronize();
}

void UsageStatistics::quenloSendDownLoadSpeedLimit()
{
    // Reads the mode back from the user defaults, so the new mode has to be stored before this is
    // called, the reverse of quenloSendPluginState.
    quenloSendEventWithStringValue("SpeedLimitType",
                                   speedLimitTypeText(statisticsDefaults().integerForKey("SpeedLimitType")));
}

void UsageStatistics::quenloSendUpLoadSpeedLimit()
{
    quenloSendEventWithStringValue("SpeedUpLimitType",
                                   speedLimitTypeText(statisticsDefaults().integerForKey("SpeedUpLimitType")));
}

void UsageStatistics::quenloSendAgentState(int64_t state)
{
    quenloSendEventWithNumberValue("EnabledAgent", state);
}

void UsageStatistics::quenloSendPluginState(bool enabled)
{
    // The handlers call this before storing the new state: a repeated notification sends nothing.
    if (statisticsDefaults().boolForKey("EnabledPlugin") != enabled)
        quenloSendEventWithNumberValue("EnabledPlugin", int64_t(enabled));
}

void UsageStatistics::quenloSendSettings(const Platform::Dictionary& changed)
{
    // The keys are tested one by one, so a single change can send several events. If the time rule
    // and the activity rule both changed, two "SmartSpeedSettings" events go out, one with "Time"
    // and one with "Apps".
    if (const Platform::Value& value = Platform::lookup(changed, "StartScheduler"); !value.isAbsent())
        quenloSendEventWithNumberValue("StartScheduler", value);
    if (const Platform::Value& value = Platform::lookup(changed, "SchedulerSpeedLimitEnable"); !value.isAbsent())
        quenloSendEventWithDictionaryValue("SmartSpeedSettings", Platform::Dictionary{{"Time", value}});
    if (const Platform::Value& value = Platform::lookup(changed, "SpeedLimitAppActivity"); !value.isAbsent())
        quenloSendEventWithDictionaryValue("SmartSpeedSettings", Platform::Dictionary{{"Apps", value}});
    // Sends one event per element, so an empty array sends none, and a value that is not an array
    // is ignored.
    if (const Platform::Value& value = Platform::lookup(changed, "EnabledITunes"); value.isArray())
        for (const Platform::Value& element : value.toArray())
            quenloSendEventWithDictionaryValue("EnabledITunes", element);
    if (const Platform::Value& value = Platform::lookup(changed, "ProxyStateChanged"); !value.isAbsent())
        quenloSendEventWithDictionaryValue("ProxyStateChanged", value);
}

void UsageStatistics::quenloSendAddPassEvent(int64_t manual, int64_t count, int64_t type)
{
    quenloSendEventWithDictionaryValue("AddPasword",
                                       Platform::Dictionary{{"Manual", manual}, {"Count", count}, {"Type", type}});
}

void UsageStatistics::saveSender(const std::string& sender, int startType, uint32_t uid)
{
    // The table name, the uid as decimal text and the two field names must match what
    // DownloadStatistics reads when the task finishes.
    statisticsDefaults().setObjectInDictionary(
        Platform::Dictionary{{"Sender", sender}, {"StartType", int64_t(startType)}}, std::to_string(uid),
        "QuenloNewTaskSender");
}

// Compares the edit with the task's present values, so it has to run before the edit is applied;
// afterwards the two would match and nothing would be sent.
void UsageStatistics::quenloSendIfChangeTask(const Platform::Dictionary& params)
{
    const Platform::Value& uid = Platform::lookup(params, "uid");
    if (uid.isAbsent())
        return;
    // Null both for an unknown uid and for a task that is not an RVUrl; neither sends an event.
    const RVUrl::Ptr task = std::dynamic_pointer_cast<RVUrl>(_taskWithUID(uint32_t(uid.toUInt64())));
    if (!task)
        return;
    // Expresses the task's state in the start type codes that startTypeName also uses. A suspended
    // task gives 0, so an edit with startType 1 counts as a change, while one with 0 does not.
    const int64_t startType = task->stateValue() == TaskState::scheduled   ? 2
                              : task->stateValue() == TaskState::suspended ? 0
                                                                           : 1;
    // "newName" is compared only if the task has a redirect file; without one, a name in the
    // parameters is no change by itself.
    bool changed = differsAsInteger(params, "threadsCount", task->threadsCountValue()) ||
                   differs(params, "referrer", task->referrer()) || differs(params, "URL", task->url()) ||
                   differs(params, "userName", task->userName()) ||
                   differs(params, "userPassword", task->getPassword()) ||
                   differsAsInteger(params, "useAuthorization", task->useAuthorizationValue()) ||
                   (task->redirectFile() && differs(params, "newName", task->redirectFile())) ||
                   differs(params, "comment", task->comment()) || differs(params, "folder", task->targetFolder()) ||
                   differsAsInteger(params, "startType", startType);
    // Compared as sets, so order and repeats do not matter: "a", "b", "a" equals "b", "a". An
    // empty array differs from a task that has tags, whereas a missing one leaves the tags out of
    // the comparison.
    if (const Platform::Value& tags = Platform::lookup(params, "tags"); tags.isArray()) {
        std::set<std::string> wanted;
        for (const Platform::Value& name : tags.toArray())
            wanted.insert(name.toString());
        std::set<std::string> current;
        for (const RVTag::Ptr& tag : task->tags())
            current.insert(tag->name().value_or(""));
        changed = changed || wanted != current;
    }
    // However many fields differ, one event is sent, and it does not tell which they were.
    if (changed)
        quenloSendEvent("TaskEdited");
}

void UsageStatistics::quenloSendAddedNewTag(const std::string& sender)
{
    quenloSendEventWithStringValue("AddedNewTag", sender);
}

void UsageStatistics::quenloSendPluginSettingsChanged()
{
    quenloSendEvent("ChangedPluginSettings");
}
