#pragma once
// A tag's auto-tag rule as a tree of typed conditions, built straight from the stored rule dictionary
// ({"predicate": {"firstItem", "predicateItems": [{"compare_object", "compareType", "value"}]}}) and the
// field list. Values stay typed constants from the dictionary to the comparison: no predicate text is
// ever parsed, so quotes or backslashes in a value are only characters to compare.

#include "Model/Helpers/StringFormSize.h"
#include "Platform/Value.h"

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QRegularExpression;

// The "objectClassKey" of a field whose value is a list (compared with ANY / NONE).
inline constexpr std::string_view kArrayClass = "Array";

class AutoTagRule {
public:
    enum class Operator {
        Contains, // "contain": CONTAINS[cd]
        BeginsWith, // "begin with": BEGINSWITH[cd]
        EndsWith, // "end with": ENDSWITH[cd]
        Like, // "is" on a text field: LIKE[cd], "*" and "?" wildcards
        Matches, // "matches": regular expression over the whole text
        Equal, // "is", "equals": ==
        NotEqual, // "is not": !=
        Less, // "is less then": <
        Greater, // "is greater than": >
        Within, // "equals" on a size: operand <= value < upper
        AnyIn, // "is" on a list field: some element is in the operand list
        NoneIn, // "is not" on a list field: no element is in it
        In, // "is" on an enum field of single values
        NotIn, // "is not" on it
        AtMost, // "before": <=
        AtLeast, // "after", "within last", "today", "this week", "this mounth", "this year": >=
        Between, // "exacly", "yesterday": operand <= value <= upper
        HasAll, // "Contains ALL": every token is in the field's list
        HasAny, // "Contains Any": some element of the list is a token
        HasNone, // "Not Contains": no token is in the list
        Narrowly, // "Narrowly": the list and the tokens hold the same texts
    };

    struct Condition {
        std::string key;
        Operator op;
        Platform::Value operand; // a text, a number, a date or a list of texts
        Platform::Value upper; // Within and Between only
        std::shared_ptr<const QRegularExpression> expression; // Matches only; null when invalid
        // Contains, BeginsWith and EndsWith: the operand folded once, not at every download.
        QString foldedOperand = {};
    };

    // The rule, or nothing when it has no condition that can be evaluated: no "predicate", no
    // "predicateItems", or only rows whose field is not in `options` or whose compare type or value
    // does not fit the field. Such rows drop out and the others stay. Dates and tokens only on fields of
    // type "date" and "token"; relative dates count from `now` in the local time zone.
    static std::optional<AutoTagRule> fromDictionary(const Platform::Value& rule, const Platform::Array& options,
                                                     Platform::Date now = StringFormSize::currentDate());

    // One stored row as a condition, by the rules above.
    static std::optional<Condition> conditionFromRow(const Platform::Value& row, const Platform::Array& options,
                                                     Platform::Date now);
    // A condition in the predicate language: "fileSize < 5242880".
    static std::string conditionText(const Condition& condition);

    // "firstItem" "All" needs every condition to hold; anything else needs one.
    bool evaluate(const Platform::Dictionary& object) const;

    // The rule in the predicate language, for display only: "(fileSize < 5242880) || (url CONTAINS[cd] \"abc\")".
    std::string text() const;

private:
    bool _all = false;
    std::vector<Condition> _conditions;
};
