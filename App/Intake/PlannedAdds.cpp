/*
 * Moves each plan through two queues that share one entry: the thread takes it from _toMake, makes
 * its package and sets `made`, then the main thread adds it from the front of _waiting. _mutex
 * guards _toMake, `made` and the two flags; _waiting, _names and _urls belong to the main thread
 * alone.
 */
#include "App/Intake/PlannedAdds.h"

#include "App/Events/SliceTurns.h"
#include "App/Intake/LoginRound.h"
#include "App/Intake/PlannedPackages.h"
#include "Model/Records/StoreWriteGroup.h"

#include <chrono>

PlannedAdds::PlannedAdds(AddPlanned addPlanned) : _addPlanned(std::move(addPlanned)) {}

PlannedAdds::~PlannedAdds()
{
    if (!_thread.joinable())
        return;
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _changed.notify_all();
    // Once joined, the thread touches no entry, so `made` is read below without the lock.
    _thread.join();
    for (const std::shared_ptr<Entry>& entry : _waiting)
        if (entry->made)
            PlannedPackages::drop(entry->plan);
}

void PlannedAdds::add(NewTaskPlan plan)
{
    auto entry = std::make_shared<Entry>();
    entry->plan = std::move(plan);
    if (entry->plan.name)
        _names.insert(*entry->plan.name);
    _urls.insert(entry->plan.knownForm);
    if (!_logins)
        _logins = std::make_unique<LoginRound>();
    _waiting.push_back(entry);
    {
        std::lock_guard lock(_mutex);
        _toMake.push_back(std::move(entry));
    }
    // Started by the first link: a program that adds none makes no thread.
    if (!_thread.joinable())
        _thread = std::thread([this] { makePackages(); });
    _changed.notify_one();
}

void PlannedAdds::makePackages()
{
    std::unique_lock lock(_mutex);
    while (true) {
        _changed.wait(lock, [this] { return _stopping || !_toMake.empty(); });
        if (_stopping)
            return;
        const std::shared_ptr<Entry> entry = std::move(_toMake.front());
        _toMake.pop_front();
        // Unlocked while the disk is asked, so add() and addMade() do not wait for a slow folder.
        lock.unlock();
        PlannedPackages::make(entry->plan);
        lock.lock();
        entry->made = true;
        if (!_addsAsked)
            askForAdds();
    }
}

void PlannedAdds::askForAdds()
{
    _addsAsked = true;
    QMetaObject::invokeMethod(
        &_receiver, [this] { addMade(); }, Qt::QueuedConnection);
}

void PlannedAdds::addMade()
{
    {
        std::lock_guard lock(_mutex);
        _addsAsked = false;
    }
    if (!SliceTurns::claim(this)) {
        std::lock_guard lock(_mutex);
        askForAdds();
        return;
    }
    const auto sliceEnd = SliceTurns::sliceEnd();
    {
        const StoreWriteGroup writes;
        while (!_waiting.empty() && std::chrono::steady_clock::now() < sliceEnd) {
            {
                std::lock_guard lock(_mutex);
                // An unmade front holds back those behind it: with A unmade and B made, neither is
                // added yet, which keeps the order.
                if (!_waiting.front()->made)
                    break;
            }
            std::shared_ptr<Entry> entry = std::move(_waiting.front());
            _waiting.pop_front();
            if (entry->plan.name)
                _names.erase(_names.find(*entry->plan.name));
            // Erases one occurrence by iterator: an address waiting twice goes from 2 to 1 and
            // stays held, where erasing by value would remove both.
            _urls.erase(_urls.find(entry->plan.knownForm));
            _addPlanned(std::move(entry->plan));
        }
    }
    if (_waiting.empty()) {
        _logins.reset();
        return;
    }
    std::lock_guard lock(_mutex);
    // An unmade front needs no request here: the thread asks once it is made.
    if (_waiting.front()->made && !_addsAsked)
        askForAdds();
}
