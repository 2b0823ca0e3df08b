#pragma once
// Auto-tag rules as their dictionaries are stored: a rule of rows, each row a field, a compare type and a value.

#include "Platform/Value.h"

#include <cstdint>
#include <string_view>
#include <utility>

namespace RuleDictionaries {

inline Platform::Value row(std::string_view field, std::string_view compareType, Platform::Value value = {})
{
    Platform::Dictionary r{{"compare_object", field}, {"compareType", compareType}};
    if (!value.isAbsent())
        r.emplace("value", std::move(value));
    return r;
}

// firstItem: "All" or "Any"; empty for a rule stored without one.
inline Platform::Value rule(std::string_view firstItem, Platform::Array rows)
{
    Platform::Dictionary predicate{{"predicateItems", std::move(rows)}};
    if (!firstItem.empty())
        predicate.emplace("firstItem", firstItem);
    return Platform::Dictionary{{"predicate", std::move(predicate)}};
}

// A number with its unit ("KB", "day", ...), as sizes and "within last" store them.
inline Platform::Value amount(int64_t count, std::string_view unit)
{
    return Platform::Dictionary{{"number", count}, {"demension", unit}};
}

} // namespace RuleDictionaries
