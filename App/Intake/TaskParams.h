#pragma once
// What a new or edited task's parameters hold, as the new/edit dialog and the hand-overs give them.

#include "Platform/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace TaskParams {

// "startType": how the task starts.
inline constexpr int kStartManually = 0;
inline constexpr int kStartImmediately = 1;
inline constexpr int kStartScheduled = 2;

// The text under key; none when it is absent or not text.
inline const std::string* text(const Platform::Dictionary& params, std::string_view key)
{
    return Platform::lookup(params, key).asString();
}

inline std::optional<std::string_view> optionalText(const Platform::Dictionary& params, std::string_view key)
{
    const std::string* found = text(params, key);
    return found ? std::optional<std::string_view>(*found) : std::nullopt;
}

} // namespace TaskParams
