#pragma once
// Usage statistics: the user's consent, and the events of the features used, each kept by the local stand-in
// (Quenlo) only while the user agrees ("SendQuenlo"). The calls report nothing back to their callers.
// Main thread only.

#include "Model/Records/RVTask.h"
#include "Platform/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class Prompt;

class UsageStatistics {
public:
    // The task of a uid; null when there is none (or no task list yet).
    using TaskWithUid = std::function<RVTask::Ptr(uint32_t uid)>;

    // Sets up the stand-in: consent as stored (a first run counts as consent), the service's id and key.
    UsageStatistics(Prompt& prompt, TaskWithUid taskWithUID);

    bool needSendStatistic();
    void initQuenlo();
    void quenloSendEvent(const std::string& name);
    void quenloSendEventWithStringValue(const std::string& name, const std::optional<std::string>& value);
    void quenloSendEventWithNumberValue(const std::string& name, const Platform::Value& value);
    void quenloSendEventWithDictionaryValue(const std::string& name, const Platform::Value& value);
    // The consent alert, once per user.
    void QuenloAlertForAppstore();
    void quenloSendDownLoadSpeedLimit();
    void quenloSendUpLoadSpeedLimit();
    void quenloSendAgentState(int64_t state);
    void quenloSendPluginState(bool enabled);
    void quenloSendSettings(const Platform::Dictionary& changed);
    void quenloSendAddPassEvent(int64_t manual, int64_t count, int64_t type);
    // Records where a task came from, read when it finishes.
    void saveSender(const std::string& sender, int startType, uint32_t uid);
    // "TaskEdited" when the edit's parameters differ from the task.
    void quenloSendIfChangeTask(const Platform::Dictionary& params);
    void quenloSendAddedNewTag(const std::string& sender);
    void quenloSendPluginSettingsChanged();

private:
    Prompt& _prompt;
    TaskWithUid _taskWithUID;
};
