#pragma once
// The usage-statistics service's stand-in: it keeps the events it is given in memory and sends nothing
// anywhere. Main thread only.

#include "Platform/Value.h"

#include <string>
#include <vector>

class Quenlo {
public:
    struct Event {
        std::string name;
        Platform::Value value;
    };

    static Quenlo& sharedQuenlo();

    void setApplicationId(const std::string& id) { _applicationId = id; }
    void setApplicationKey(const std::string& key) { _applicationKey = key; }
    const std::string& applicationId() const { return _applicationId; }
    const std::string& applicationKey() const { return _applicationKey; }
    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled) { _enabled = enabled; }

    static void sendEventWithStringValue(const std::string& name, const std::string& value);
    static void sendEventWithNumberValue(const std::string& name, const Platform::Value& value);
    static void sendEventWithDictionary(const std::string& name, const Platform::Dictionary& value);

    // What was sent, oldest first.
    const std::vector<Event>& events() const { return _events; }
    void clearEvents() { _events.clear(); }

private:
    std::string _applicationId;
    std::string _applicationKey;
    bool _enabled = false;
    std::vector<Event> _events;
};
