#pragma once
// The tags of the list windows' menu items and the rule they share for the two that depend on the ticks.

#include <cstddef>
#include <optional>

namespace TickMenu {

inline constexpr int deselectAllTag = 0;
inline constexpr int selectAllTag = 1;
inline constexpr int invertTag = 2;
inline constexpr int groupTag = 3;

// Deselect all needs a ticked row, select all an unticked one; none for any other tag, which each window
// answers itself.
inline std::optional<bool> validate(int tag, size_t ticked, size_t count)
{
    if (tag == deselectAllTag)
        return ticked > 0;
    if (tag == selectAllTag)
        return ticked < count;
    return std::nullopt;
}

} // namespace TickMenu
