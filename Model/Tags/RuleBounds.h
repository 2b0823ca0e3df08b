#pragma once
// What a tag's rule may hold. Every rule is matched against each new download on the main thread, so its texts and
// rows are bounded where the rule editor takes them and where a stored rule is read back; the bounds are far above
// any rule a person writes.

#include "Platform/Value.h"

#include <cstddef>
#include <optional>
#include <string>

class RVTag;

namespace RuleBounds {

inline constexpr int longestText = 4096; // characters of one text a row compares with
inline constexpr size_t mostRows = 100;
// A stored rule within the bounds takes far less; a larger one is refused unread.
inline constexpr size_t largestStoredRule = size_t(4) << 20;

// Why the rule holds more than the bounds allow; empty when it keeps within them.
std::string faultOf(const Platform::Dictionary& rule);

struct StoredRule {
    std::optional<Platform::Dictionary> rule; // none when the tag has none or it is refused
    std::string refusal; // why it is refused; empty when it is not
};
// The tag's stored rule, unless it is over a bound.
StoredRule storedRule(const RVTag& tag);

} // namespace RuleBounds
