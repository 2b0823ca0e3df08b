#pragma once
// The URLs waiting for the new-task dialog, oldest first. A URL is kept once: an entry with the "url" of one
// waiting, or the address the open dialog already shows (as tasks store it: "a b" and "a%20b" alike, "q%3Fx" and
// "q?x" not), is not added; the look-up does not grow with the stack.
// Main thread.

#include "Platform/Value.h"

#include <deque>
#include <optional>
#include <string>
#include <unordered_set>

class UrlStack {
public:
    // `dialogUrl`: the URL of the open dialog, none while it is closed. False when the entry was not added.
    bool add(const Platform::Dictionary& params, const std::optional<std::string>& dialogUrl);
    // An entry that goes before all others (a link the dialog showed, put back); false when it waits already.
    bool addOldest(const Platform::Dictionary& params);
    // The oldest entry, which leaves the stack; none when it is empty.
    std::optional<Platform::Dictionary> takeOldest();
    bool empty() const { return _entries.empty(); }
    size_t size() const { return _entries.size(); }
    const std::deque<Platform::Dictionary>& entries() const { return _entries; }
    void clear();

private:
    std::deque<Platform::Dictionary> _entries;
    // The "url" of every entry.
    std::unordered_set<std::string> _waitingUrls;
};
