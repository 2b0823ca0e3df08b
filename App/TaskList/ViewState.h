#pragma once
// What the person has in view of the task list: the selected rows, the row last context-clicked and the search
// field's text. The windows keep it current as the person selects, clicks and types; the application reads it
// where a command acts on "the selection" or filters by the search. Until a window writes it nothing is selected,
// clicked or searched. Main thread only.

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

private:
    std::vector<uint32_t> _selectedTasksUids;
    std::optional<uint32_t> _clickedTask;
    std::string _searchString;
};
