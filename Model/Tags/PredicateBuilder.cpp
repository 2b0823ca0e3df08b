/*
 * Supplies the compare types for each kind of field and turns a stored rule into predicate text.
 * Each row goes through AutoTagRule::conditionFromRow and conditionText, so the text follows the
 * same reading of a row as the typed rule. An optional corrector can change single pieces first
 * and the joined text last.
 */
#include "Model/Tags/PredicateBuilder.h"

#include "Model/Tags/AutoTagRule.h"
#include "Platform/LocalizedStrings.h"

using Platform::Array;
using Platform::Dictionary;
using Platform::Value;

const std::vector<std::string>& PredicateBuilder::stringCompareTypes()
{
    static const std::vector<std::string> keys{"contain", "begin with", "end with", "is"};
    return keys;
}

const std::vector<std::string>& PredicateBuilder::numberCompareTypes()
{
    static const std::vector<std::string> keys{"equals", "is less then", "is greater than", "is not"};
    return keys;
}

const std::vector<std::string>& PredicateBuilder::dateCompareTypes()
{
    // These keys are compared with the texts in stored rules, so "exacly" and "this mounth" must
    // keep their spelling; a corrected key would no longer match.
    static const std::vector<std::string> keys{"within last", "exacly",    "before",      "after",    "today",
                                               "yesterday",   "this week", "this mounth", "this year"};
    return keys;
}

const std::vector<std::string>& PredicateBuilder::enumCompareTypes()
{
    static const std::vector<std::string> keys{"is", "is not"};
    return keys;
}

const std::vector<std::string>& PredicateBuilder::tokenCompareTypes()
{
    static const std::vector<std::string> keys{"Contains ALL", "Contains Any", "Not Contains", "Narrowly"};
    return keys;
}

std::vector<std::string> PredicateBuilder::localizedStringsArray(const std::vector<std::string>& keys)
{
    std::vector<std::string> texts;
    texts.reserve(keys.size());
    for (const std::string& key : keys)
        texts.push_back(Platform::localizedStringForKey(key, {}, "Localizable_predicate_editor"));
    return texts;
}

const Dictionary* PredicateBuilder::optionsItemWithName(std::string_view keyPath, const Array& options)
{
    // The first field with that key wins, and one whose key is not a text is passed over. The
    // result points into `options`, which has to outlive it.
    for (const Value& option : options)
        if (const std::string* key = option["compare_object"].asString(); key && *key == keyPath)
            return option.asDictionary();
    return nullptr;
}

std::optional<std::string> PredicateBuilder::predicateComponentString(const Value& row, const Array& options,
                                                                      Platform::Date now)
{
    const std::optional<AutoTagRule::Condition> condition = AutoTagRule::conditionFromRow(row, options, now);
    if (!condition)
        return std::nullopt;
    return AutoTagRule::conditionText(*condition);
}

std::optional<std::string> PredicateBuilder::predicateStringWithOptions(const Array& options, const Value& rule,
                                                                        const PredicateCorrector* corrector,
                                                                        Platform::Date now)
{
    const Value& predicate = rule["predicate"];
    const Array rows = predicate["predicateItems"].toArray();
    if (rows.empty())
        return std::nullopt;
    // Anything but "All", a missing value included, joins with "||".
    const std::string connective = predicate["firstItem"] == Value("All") ? "&&" : "||";
    std::string joined;
    PredicateCorrector::Pieces pieces;
    for (const Value& row : rows) {
        std::optional<std::string> piece = predicateComponentString(row, options, now);
        // The corrector also sees rows that gave no piece, so it can supply one as well as drop
        // one.
        if (corrector && corrector->predicateComponentForItem)
            piece = corrector->predicateComponentForItem(row, piece);
        if (!piece)
            continue;
        // The connective is written only after an earlier piece, so a dropped row leaves no stray
        // one: pieces a and b give "(a) || (b)", and b alone gives "(b)".
        if (!joined.empty())
            joined += " " + connective + " ";
        joined += "(" + *piece + ")";
        pieces.emplace_back(row, std::move(*piece));
    }
    // This runs before the check for an empty text, so a corrector can still provide a predicate
    // when every row dropped out. When it returns nothing, the joined text stands.
    if (corrector && corrector->correctPredicateString)
        if (std::optional<std::string> corrected = corrector->correctPredicateString(joined, predicate, pieces))
            return corrected;
    if (joined.empty())
        return std::nullopt;
    return joined;
}
