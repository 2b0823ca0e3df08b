#pragma once
// Links added without a window one after another (from the URL stack without the dialog, a silent add): each is
// planned at once, its package made on a thread of the adds' own, and its task added
// once the package is there, in the order the links came, a slice per turn of the main loop. A busy downloads folder
// makes that thread wait, never the main thread. What is not added when the adds end is dropped with its package.
//
// Main thread only; the thread works on the plans it is handed and answers through the main loop.

#include "App/Intake/NewTaskPlan.h"

#include <QtCore/QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>

class LoginRound;

class PlannedAdds {
public:
    // The add of a plan whose package was made, or not (NewTaskMaker::addPlannedTask).
    using AddPlanned = std::function<void(NewTaskPlan&& plan)>;
    explicit PlannedAdds(AddPlanned addPlanned);
    ~PlannedAdds();
    PlannedAdds(const PlannedAdds&) = delete;
    PlannedAdds& operator=(const PlannedAdds&) = delete;

    // The plan's task, added once its package is made.
    void add(NewTaskPlan plan);
    // Whether a plan waiting to be added holds the file name, or the address in its known form.
    bool holdsName(const std::string& name) const { return _names.count(name) > 0; }
    bool holdsUrl(const std::string& knownForm) const { return _urls.count(knownForm) > 0; }
    bool empty() const { return _waiting.empty(); }

private:
    struct Entry {
        NewTaskPlan plan;
        bool made = false; // guarded by _mutex
    };
    void makePackages();
    // A slice of the plans whose packages are made, in order; the rest in later turns.
    void addMade();
    // An add slice in a later turn; with _mutex held.
    void askForAdds();

    AddPlanned _addPlanned;
    // What the thread asks of the main loop ends with it.
    QObject _receiver;
    std::deque<std::shared_ptr<Entry>> _waiting;
    std::unordered_multiset<std::string> _names;
    std::unordered_multiset<std::string> _urls;
    // Each server's stored logins, looked up once while links wait.
    std::unique_ptr<LoginRound> _logins;

    std::mutex _mutex;
    std::condition_variable _changed;
    // Guarded by _mutex: the plans handed to the thread, an add slice asked for and not run yet, the end.
    std::deque<std::shared_ptr<Entry>> _toMake;
    bool _addsAsked = false;
    bool _stopping = false;
    std::thread _thread;
};
