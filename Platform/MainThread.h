#pragma once
// Work handed to the main thread's event loop (the one QCoreApplication runs).

#include <chrono>
#include <functional>

namespace Platform::MainThread {

// True on the thread that created the QCoreApplication (false when there is none yet).
bool isMainThread();

// Runs the work on the main thread in a later pass of its event loop, never inside this call, even when
// called on the main thread. From any thread. Dropped (and logged) when there is no application object.
void dispatch(std::function<void()> work);

// Like dispatch, once the delay has passed.
void dispatchAfter(std::chrono::milliseconds delay, std::function<void()> work);

// Runs the work on the main thread and waits for it; on the main thread it runs at once. Must not be
// called from a thread the main thread itself waits for.
void runSync(const std::function<void()>& work);

} // namespace Platform::MainThread
