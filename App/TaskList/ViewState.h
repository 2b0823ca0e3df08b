#pragma once
// What the person has in view: of the task list, the selected rows, the row last context-clicked and the search
// field's text; of the tag table, its selected tags; of the windows, whether the main window is key, whether the
// compact window stands in for it, and the log window with its task. The windows keep it current as the person selects,
// clicks, types and switches; the application reads it where a command acts on "the selection", filters by the search
// or tells of a finished download. Until a window writes it nothing is selected, clicked, searched or shown. Main
// thread only.

#include "Model/Records/RVTag.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ViewState {
public:
    // The selected tasks in list order; none while the list is not shown (the second view mode).
    const std::vector<uint32_t>& selectedTasksUids() const { return _selectedTasksUids; }
    void setSelectedTasksUids(std::vector<uint32_t> uids) { _selectedTasksUids = std::move(uids); }

    // The task of the row last context-clicked; none when that click was on no row, or there was none.
    std::optional<uint32_t> clickedTask() const { return _clickedTask; }
    void setClickedTask(std::optional<uint32_t> uid) { _clickedTask = uid; }

    // The search field's text; empty when the field is hidden.
    const std::string& searchString() const { return _searchString; }
    void setSearchString(std::string text) { _searchString = std::move(text); }

    // The tag table's selected tags in row order. The table also makes them the tag manager's selection, which
    // the application may widen meanwhile; this stays what the rows show.
    const std::vector<RVTag::Ptr>& selectedTags() const { return _selectedTags; }
    void setSelectedTags(std::vector<RVTag::Ptr> tags) { _selectedTags = std::move(tags); }

    // Whether the main window is the key window, the one that takes the keyboard.
    bool isMainWindowKey() const { return _isMainWindowKey; }
    void setMainWindowKey(bool key) { _isMainWindowKey = key; }

    // Whether the compact window stands for the application in place of the main window.
    bool isCompactView() const { return _isCompactView; }
    void setCompactView(bool compact) { _isCompactView = compact; }

    // The log window: whether it is open, and the task it follows (kept once it closes; 0 before any).
    bool isLogWindowShowed() const { return _isLogWindowShowed; }
    uint32_t logWindowUid() const { return _logWindowUid; }
    void setLogWindow(bool showed, uint32_t uid)
    {
        _isLogWindowShowed = showed;
        _logWindowUid = uid;
    }

private:
    std::vector<uint32_t> _selectedTasksUids;
    std::optional<uint32_t> _clickedTask;
    std::string _searchString;
    std::vector<RVTag::Ptr> _selectedTags;
    bool _isMainWindowKey = false;
    bool _isCompactView = false;
    bool _isLogWindowShowed = false;
    uint32_t _logWindowUid = 0;
};
