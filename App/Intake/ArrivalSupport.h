#pragma once
// Small helpers the URL-arrival files of the controller share.

#include "Model/Settings/KavoSettingsSingleton.h"
#include "Platform/MainThread.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace ArrivalSupport {

// The user's choice between the new-task dialog and adding silently.
inline bool showsNewTaskWindow()
{
    return Platform::lookup(KavoSettingsSingleton::sharedSettingsDictionary(), "ShowNewTaskWindow").toBool();
}

// A flag as outside parameters give it: a boolean or a number, or a text such as "1", "YES" or "true".
inline bool isYes(const Platform::Value& value)
{
    if (const std::string* text = value.asString())
        return *text == "1" || *text == "YES" || *text == "yes" || *text == "true";
    return value.toBool();
}

// Runs the work in a later pass of the main loop, while `alive` lives; from any thread.
inline void whileAlive(std::weak_ptr<int> alive, std::function<void()> work)
{
    Platform::MainThread::dispatch([alive = std::move(alive), work = std::move(work)] {
        if (alive.lock())
            work();
    });
}

// Runs the work on the main thread after the delay, while `alive` lives.
inline void afterDelay(std::chrono::milliseconds delay, std::weak_ptr<int> alive, std::function<void()> work)
{
    Platform::MainThread::dispatchAfter(delay, [alive = std::move(alive), work = std::move(work)] {
        if (alive.lock())
            work();
    });
}

} // namespace ArrivalSupport
