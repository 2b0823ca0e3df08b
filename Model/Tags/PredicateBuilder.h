#pragma once
// The rule editor's vocabulary and the text of a stored rule: the compare types each field type offers,
// their shown titles, and a rule as text in the predicate language. The text is for display and checks:
// auto-tagging evaluates AutoTagRule, and each piece here is the text of its condition, so a corrector
// changes what is shown, never which downloads a rule tags.

#include "Model/Helpers/StringFormSize.h"
#include "Platform/Value.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Either hook may be left empty.
struct PredicateCorrector {
    using Pieces = std::vector<std::pair<Platform::Value, std::string>>; // each row with its piece

    // The row's piece (none when the row gave none) replaced by the answer; no answer drops the condition.
    std::function<std::optional<std::string>(const Platform::Value& row, const std::optional<std::string>& piece)>
        predicateComponentForItem;
    // Given the joined text, the rule's "predicate" and the pieces kept: text in the answer is the result.
    std::function<std::optional<std::string>(const std::string& joined, const Platform::Value& predicate,
                                             const Pieces& pieces)>
        correctPredicateString;
};

class PredicateBuilder {
public:
    PredicateBuilder() = delete;

    // The compare-type keys of each field type, in the order a row's compare pop-up lists them.
    static const std::vector<std::string>& stringCompareTypes();
    static const std::vector<std::string>& numberCompareTypes();
    static const std::vector<std::string>& dateCompareTypes();
    static const std::vector<std::string>& enumCompareTypes();
    static const std::vector<std::string>& tokenCompareTypes();

    // The texts of the keys in the rule editor's strings table (a missing key shows as itself).
    static std::vector<std::string> localizedStringsArray(const std::vector<std::string>& keys);

    // The option whose "compare_object" is the key path; null when none is.
    static const Platform::Dictionary* optionsItemWithName(std::string_view keyPath, const Platform::Array& options);

    // One stored row as text ("fileSize < 5242880"); none when the row makes no condition.
    static std::optional<std::string> predicateComponentString(const Platform::Value& row,
                                                               const Platform::Array& options,
                                                               Platform::Date now = StringFormSize::currentDate());

    // The whole rule: each piece as "(piece)", joined by " && " for "All" and " || " otherwise (a rule
    // without "firstItem" too); none when no row gives a piece.
    static std::optional<std::string> predicateStringWithOptions(const Platform::Array& options,
                                                                 const Platform::Value& rule,
                                                                 const PredicateCorrector* corrector = nullptr,
                                                                 Platform::Date now = StringFormSize::currentDate());
};
