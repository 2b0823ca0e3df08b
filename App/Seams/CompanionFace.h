#pragma once
// What the tray and the Browsers pane ask of the browsers' companions: the plug-in helper, the agent and the pages
// they open. Main thread only.

#include <string>

class CompanionFace {
public:
    virtual ~CompanionFace() = default;

    virtual void docMenuEnablePlugin() = 0;
    virtual void docMenuDisablePlugin() = 0;
    // Whether the agent is installed in the application's files.
    virtual bool isExistAgent() const = 0;
    virtual void runAgent() = 0;
    virtual void sendAgentState(bool on) = 0;
    // Tells the other programs and the extension, by a distributed notification.
    virtual void postDistributed(const std::string& name) = 0;
    virtual void openURL(const std::string& url) = 0;
};
