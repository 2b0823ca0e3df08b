/*
 * Decides whether a tag's stored rule is small enough to use, and says why when it is not. The
 * checks run from cheap to costly: the stored byte count, then the number of rows, then a walk
 * through every nested text.
 */
#include "Model/Tags/RuleBounds.h"

#include "Model/Records/RVTag.h"

#include <QtCore/QString>

#include <algorithm>

using Platform::Value;

namespace RuleBounds {

namespace {

// Declared ahead because the two overloads call each other for nested values.
qsizetype longestTextIn(const Value& value);

// The longest text anywhere in the dictionary, keys included, in the characters a text field counts.
qsizetype longestTextIn(const Platform::Dictionary& dictionary)
{
    qsizetype longest = 0;
    for (const auto& [key, element] : dictionary)
        longest = std::max({longest, QString::fromStdString(key).size(), longestTextIn(element)});
    return longest;
}

qsizetype longestTextIn(const Value& value)
{
    // Counts UTF-16 units, so a character outside the basic plane counts as two. Values that are
    // no text, dictionary or list count as 0.
    if (const std::string* text = value.asString())
        return QString::fromStdString(*text).size();
    if (const Platform::Dictionary* dictionary = value.asDictionary())
        return longestTextIn(*dictionary);
    qsizetype longest = 0;
    if (const Platform::Array* list = value.asArray())
        for (const Value& element : *list)
            longest = std::max(longest, longestTextIn(element));
    return longest;
}

} // namespace

std::string faultOf(const Platform::Dictionary& rule)
{
    const Value& rows = Platform::lookup(rule, "predicate")["predicateItems"];
    // The bounds are inclusive: 100 rows pass, 101 are refused.
    if (const Platform::Array* list = rows.asArray(); list && list->size() > mostRows)
        return std::to_string(list->size()) + " rows, more than " + std::to_string(mostRows);
    if (const qsizetype longest = longestTextIn(rule); longest > longestText)
        return "a text of " + std::to_string(longest) + " characters, more than " + std::to_string(longestText);
    return {};
}

StoredRule storedRule(const RVTag& tag)
{
    const std::optional<Platform::Data> archived = tag.autoFilterData();
    // Must come before autoFilter(), so that an oversized rule is refused by its byte count alone.
    if (archived && archived->size() > largestStoredRule)
        return {std::nullopt,
                std::to_string(archived->size()) + " bytes stored, more than " + std::to_string(largestStoredRule)};
    std::optional<Platform::Dictionary> rule = tag.autoFilter();
    // Both members empty: no rule, yet nothing refused, so the caller has nothing to report.
    if (!rule)
        return {};
    if (std::string fault = faultOf(*rule); !fault.empty())
        return {std::nullopt, std::move(fault)};
    return {std::move(rule), {}};
}

} // namespace RuleBounds
