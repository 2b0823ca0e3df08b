#pragma once
// The links the person ticked in the URL-list window, read out of the list it handed over a slice at a time (the
// list may hold a hundred thousand): each address once, in the list's order. Each entry is let go as it is read,
// so that neither the reading nor the list's end holds one pass of the main loop for long. Main thread only.

#include "Platform/Value.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class ChosenLinks {
public:
    // `entries` as the window hands them over: {"url", "Valid"} each.
    explicit ChosenLinks(Platform::Array entries);
    ChosenLinks(const ChosenLinks&) = delete;
    ChosenLinks& operator=(const ChosenLinks&) = delete;

    static constexpr size_t entriesPerSlice = 2048;
    // Reads the next slice of entries; true once the whole list is read.
    bool readSlice();
    // The addresses ticked, once the list is read.
    std::vector<std::string> take();

private:
    Platform::Array _entries;
    size_t _read = 0;
    // Reserved whole at the start: `_seen` views the addresses it holds.
    std::vector<std::string> _urls;
    std::unordered_set<std::string_view> _seen;
};
