/*
 * Turns the rows of a rule's "predicate" dictionary into typed conditions and tests them against
 * an object's dictionary of values. Each row goes through conditionFromRow, which chooses an
 * operator from the option's type, its subtype and the row's compare type, then drops the
 * condition if its operand does not suit. evaluate combines the results of holds as all or any,
 * and text writes the same conditions out as predicate text. Relative dates are worked out from
 * the given now while the rule is built, so a rule kept for days still tests against the bounds of
 * the day it was built.
 */
#include "Model/Tags/AutoTagRule.h"

#include "Model/Tags/RelativeDates.h"
#include "Model/Tags/TextMatching.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QString>

#include <charconv>
#include <cmath>
#include <cstdint>

using Platform::Array;
using Platform::Dictionary;
using Platform::Value;
using Platform::lookup;

namespace {

using Operator = AutoTagRule::Operator;
using Condition = AutoTagRule::Condition;

// A runaway expression gives up after this much backtracking and counts as no match.
constexpr int kRegexMatchLimit = 1'000'000;
constexpr int kRegexDepthLimit = 10'000;

// The keys are compared exactly as stored in the rows, so correcting a spelling such as "is less
// then" here would leave those rows without an operator. "is" and "equals" both give Equal;
// conditionFromRow looks at the compare type again where the two must differ.
std::optional<Operator> operatorFor(const std::string& compareType)
{
    static const std::pair<const char*, Operator> table[] = {
        {"contain", Operator::Contains},  {"begin with", Operator::BeginsWith},   {"end with", Operator::EndsWith},
        {"is", Operator::Equal},          {"is not", Operator::NotEqual},         {"equals", Operator::Equal},
        {"is less then", Operator::Less}, {"is greater than", Operator::Greater}, {"before", Operator::AtMost},
        {"after", Operator::AtLeast},
    };
    for (const auto& [key, op] : table)
        if (compareType == key)
            return op;
    return std::nullopt;
}

// Token fields have a table of their own, and the comparison heeds case: "Contains ALL" is found,
// "contains all" is not.
std::optional<Operator> tokenOperatorFor(const std::string& compareType)
{
    static const std::pair<const char*, Operator> table[] = {
        {"Contains ALL", Operator::HasAll},
        {"Contains Any", Operator::HasAny},
        {"Not Contains", Operator::HasNone},
        {"Narrowly", Operator::Narrowly},
    };
    for (const auto& [key, op] : table)
        if (compareType == key)
            return op;
    return std::nullopt;
}

// The result points into the options, so it must not be used after they change or go. With two
// options for one key the first counts.
const Dictionary* optionFor(const Array& options, const std::string& key)
{
    for (const Value& option : options)
        if (option["compare_object"].asString() && *option["compare_object"].asString() == key)
            return option.asDictionary();
    return nullptr;
}

// The expression must be sound on its own: then its groups are balanced and it cannot break out of the
// anchoring group around it ("\E" closes a "\Q" left open at its end).
std::shared_ptr<const QRegularExpression> compileWholeTextExpression(const std::string& pattern)
{
    const QString own = QString::fromStdString(pattern);
    const auto options = QRegularExpression::UseUnicodePropertiesOption;
    // An expression such as "a)|(b" is refused here, although it would compile once wrapped: its
    // bracket would close the anchoring group and leave each half anchored at one end only.
    if (!QRegularExpression(own, options).isValid())
        return nullptr;
    // The limits have to stand at the very start of the pattern to be taken as settings. The
    // user's expression is filled in last, so a "%1" within it is not taken for a placeholder.
    // "\z" is the true end of the text, where "$" would also accept a final line break.
    const QString anchored = QStringLiteral("(*LIMIT_MATCH=%1)(*LIMIT_DEPTH=%2)\\A(?:%3\\E)\\z")
                                 .arg(kRegexMatchLimit)
                                 .arg(kRegexDepthLimit)
                                 .arg(own);
    auto expression = std::make_shared<QRegularExpression>(anchored, options);
    // An expression sound on its own can still fail inside the group: a setting such as "(*UCP)"
    // is accepted at the start of a pattern, not in the middle.
    if (!expression->isValid())
        return nullptr;
    // Compiles the pattern now, so the first match does not have to.
    expression->optimize();
    return expression;
}

// {"number": n, "demension": "KB" | "MB" | "GB"} as the byte bounds [n × unit, (n + 1) × unit).
// An unknown unit makes both bounds 0; a count too large for 64 bits gives nothing.
std::optional<std::pair<int64_t, int64_t>> sizeBounds(const Value& value)
{
    if (!value.isDictionary())
        return std::nullopt;
    const int64_t count = value["number"].toInt64();
    const std::string unit = value["demension"].toString();
    const int64_t factor = unit == "KB" ? int64_t(1) << 10 : unit == "MB" ? int64_t(1) << 20 : unit == "GB" ? int64_t(1) << 30 : 0;
    // For 3 MB the lower bound is 3 × 1048576 = 3145728 and the upper one 4194304. Both steps are
    // checked for overflow, since a count that just fits as the lower bound may not fit with one
    // more unit.
    int64_t lower = 0, upper = 0;
    if (__builtin_mul_overflow(count, factor, &lower) || __builtin_add_overflow(lower, factor, &upper))
        return std::nullopt;
    return std::pair{lower, upper};
}

// An empty list passes; operators that cannot do with one must check that themselves, as
// operandFits does for the token operators.
bool isTextList(const Value& value)
{
    if (!value.isArray())
        return false;
    for (const Value& element : *value.asArray())
        if (!element.isString())
            return false;
    return true;
}

// Whether the operand suits the operator; a condition that would compare unlike things is dropped.
bool operandFits(Operator op, const Value& operand)
{
    switch (op) {
    case Operator::Contains:
    case Operator::BeginsWith:
    case Operator::EndsWith:
    case Operator::Like:
    case Operator::Matches:
        return operand.isString();
    case Operator::Equal:
    case Operator::NotEqual:
        return operand.isString() || operand.isNumber();
    case Operator::Less:
    case Operator::Greater:
    case Operator::Within:
        return operand.isNumber();
    // Numbers are let through as well as dates because operatorFor gives these two operators to
    // fields that are not of type "date".
    case Operator::AtMost:
    case Operator::AtLeast:
        return operand.isNumber() || operand.isDate();
    case Operator::Between:
        return operand.isDate();
    case Operator::AnyIn:
    case Operator::NoneIn:
    case Operator::In:
    case Operator::NotIn:
        return isTextList(operand);
    case Operator::HasAll:
    case Operator::HasAny:
    case Operator::HasNone:
    case Operator::Narrowly:
        // An emptied token field must not tag every download.
        return isTextList(operand) && !operand.asArray()->empty();
    }
    return false;
}

// "Kind"-like fields: the value is a key of the option's "enum" (standing for its "enum_objects" entry)
// or {"enum": key, "doubleEnum": one sub-value}.
std::optional<Condition> enumCondition(const std::string& key, const Dictionary& option,
                                       const std::string& compareType, Operator op, const Value& value)
{
    Value object;
    if (const std::string* chosen = value.asString()) {
        // The two lists are parallel: the key's position in "enum" picks the entry of
        // "enum_objects". A key beyond the end of the shorter list finds nothing, and the row
        // gives no condition.
        const Array keys = lookup(option, "enum").toArray();
        const Array objects = lookup(option, "enum_objects").toArray();
        for (size_t i = 0; i < keys.size() && i < objects.size(); ++i)
            if (keys[i] == Value(*chosen)) {
                object = objects[i];
                break;
            }
    } else if (value.isDictionary() && !value["doubleEnum"].isAbsent()) {
        // Wrapped in a list of one, so that a sub-value takes the list path below and accepts "is"
        // and "is not" alone.
        object = Array{value["doubleEnum"]};
    }
    if (object.isAbsent())
        return std::nullopt;
    // A single object keeps the operator from the table; operandFits still judges afterwards
    // whether the two go together.
    if (!object.isArray())
        return Condition{key, op, object, {}, nullptr};
    // A field that itself holds a list passes when it shares an element with the chosen objects; a
    // field with a single value passes when that value is among them.
    const bool listField = lookup(option, "objectClassKey") == Value(kArrayClass);
    if (compareType == "is")
        return Condition{key, listField ? Operator::AnyIn : Operator::In, object, {}, nullptr};
    if (compareType == "is not")
        return Condition{key, listField ? Operator::NoneIn : Operator::NotIn, object, {}, nullptr};
    // Other comparisons, such as "contain" or "is less then", have no meaning against a list of
    // objects.
    return std::nullopt;
}

// Fields of type "date": "before" and "after" take the stored date as it is, "exacly" its whole local day,
// "yesterday" the day before today, the others a lower bound counted from now.
std::optional<Condition> dateCondition(const std::string& key, const std::string& compareType, const Value& value,
                                       Platform::Date now)
{
    if (compareType == "before" || compareType == "after") {
        if (!value.isDate())
            return std::nullopt;
        return Condition{key, compareType == "before" ? Operator::AtMost : Operator::AtLeast, value, {}, nullptr};
    }
    // Matched as the rows spell it.
    if (compareType == "exacly") {
        if (!value.isDate())
            return std::nullopt;
        return Condition{key, Operator::Between, RelativeDates::startOfDay(value.toDate()),
                         RelativeDates::startOfNextDay(value.toDate()), nullptr};
    }
    if (compareType == "yesterday") {
        const Platform::Date today = RelativeDates::startOfDay(now);
        // Twelve hours before midnight falls within yesterday even when the clocks changed. After
        // a day of 23 hours, going back 24 would reach 23:00 of the day before yesterday, and
        // startOfDay would then give the wrong day.
        return Condition{key, Operator::Between, RelativeDates::startOfDay(today - std::chrono::hours(12)), today,
                         nullptr};
    }
    if (std::optional<Platform::Date> bound = RelativeDates::lowerBound(compareType, value, now))
        return Condition{key, Operator::AtLeast, *bound, {}, nullptr};
    return std::nullopt;
}

} // namespace

std::optional<Condition> AutoTagRule::conditionFromRow(const Value& row, const Array& options, Platform::Date now)
{
    const std::string* key = row["compare_object"].asString();
    const Dictionary* option = key ? optionFor(options, *key) : nullptr;
    if (!option)
        return std::nullopt;
    const std::string type = lookup(*option, "type").toString();
    const std::string subtype = lookup(*option, "subtype").toString();
    const std::string compareType = row["compareType"].toString();
    const Value& value = row["value"];

    std::optional<Condition> condition;
    // Tested before the field's type, so an expression works on a field of any type whose value is
    // text.
    if (compareType == "matches") {
        // An expression that does not compile leaves a null pointer in the condition, which then
        // holds for nothing. The condition is kept on purpose of the result: were it dropped, the
        // other rows of an "All" rule would decide without it.
        if (value.isString() && !value.asString()->empty())
            condition = Condition{*key, Operator::Matches, value, {}, compileWholeTextExpression(*value.asString())};
    } else if (type == "date") {
        condition = dateCondition(*key, compareType, value, now);
    } else if (type == "token") {
        if (std::optional<Operator> op = tokenOperatorFor(compareType))
            condition = Condition{*key, *op, value, {}, nullptr};
    } else if (std::optional<Operator> op = operatorFor(compareType)) {
        // Fields of type "date" and "token" have been dealt with above, even when they gave no
        // condition, so they do not reach these operators.
        if (type == "enum") {
            condition = enumCondition(*key, *option, compareType, *op, value);
        } else if (subtype == "size") {
            if (auto bounds = sizeBounds(value)) {
                // A size is entered in whole units, so "equals" 3 MB accepts 3145728 up to 4194303
                // bytes. The other comparisons use the lower bound alone: "is greater than" 3 MB
                // begins at 3145729 bytes.
                if (compareType == "equals")
                    condition = Condition{*key, Operator::Within, bounds->first, bounds->second, nullptr};
                else
                    condition = Condition{*key, *op, bounds->first, {}, nullptr};
            }
        } else if (subtype == "float" && compareType == "equals") {
            // Thousandths: [x, x + 0.001) with both bounds as near to their decimals as doubles get.
            const double thousandths = std::floor(value.toDouble() * 1000);
            // For 1.2345 the thousandths are 1234, so the condition holds from 1.234 up to but not
            // including 1.235.
            condition = Condition{*key, Operator::Within, thousandths / 1000, (thousandths + 1) / 1000, nullptr};
        } else if (type == "string" && compareType == "is") {
            // On text fields "is" goes through likeMatch, while "equals" remains the plain
            // comparison of same.
            condition = Condition{*key, Operator::Like, value, {}, nullptr};
        } else {
            condition = Condition{*key, *op, value, {}, nullptr};
        }
    }
    // One check for every branch above, and it has to come before the folding: it ensures that the
    // operand dereferenced there, and later in textTest and holds, is text.
    if (condition && !operandFits(condition->op, condition->operand))
        return std::nullopt;
    // Folded once here rather than at each test; the operand itself stays as entered, for
    // conditionText to show.
    if (condition && (condition->op == Operator::Contains || condition->op == Operator::BeginsWith ||
                      condition->op == Operator::EndsWith))
        condition->foldedOperand =
            QString::fromStdString(TextMatching::foldCaseAndDiacritics(*condition->operand.asString()));
    return condition;
}

namespace {

// Numbers compare by value whatever their kind, dates by time; anything else is not comparable.
std::optional<int> compareNumbers(const Value& a, const Value& b)
{
    // Gives -1, 0 or 1, and callers compare with exactly these values.
    if (a.isDate() && b.isDate())
        return a.toDate() < b.toDate() ? -1 : a.toDate() > b.toDate() ? 1 : 0;
    if (!a.isNumber() || !b.isNumber())
        return std::nullopt;
    if (a.isInteger() && b.isInteger()) {
        // 128 bits hold the signed and the unsigned 64-bit range alike. Without them -1 could turn
        // into the largest unsigned number, and as doubles 9007199254740993 and 9007199254740992
        // would be equal.
        const auto wide = [](const Value& v) {
            return v.isUnsigned() ? static_cast<__int128>(v.toUInt64()) : static_cast<__int128>(v.toInt64());
        };
        const __int128 x = wide(a), y = wide(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : x > y ? 1 : 0;
}

bool same(const Value& a, const Value& b)
{
    // By value, so that an integer 1 equals a real 1.0 whatever the kinds stored.
    if (a.isNumber() && b.isNumber())
        return compareNumbers(a, b) == 0;
    return a == b;
}

bool inList(const Value& element, const Value& list)
{
    if (!list.isArray())
        return false;
    for (const Value& candidate : *list.asArray())
        if (same(element, candidate))
            return true;
    return false;
}

bool anyElementIn(const Value& elements, const Value& list)
{
    // No list counts as sharing nothing, so the negated operators NoneIn and HasNone hold for a
    // field that has no list.
    if (!elements.isArray())
        return false;
    for (const Value& element : *elements.asArray())
        if (inList(element, list))
            return true;
    return false;
}

// Whether every element is in the list; false when either is no list.
bool allElementsIn(const Value& elements, const Value& list)
{
    if (!elements.isArray() || !list.isArray())
        return false;
    // No elements at all gives true. The token operators rely on operandFits having refused an
    // empty operand, or HasAll would hold for every list.
    for (const Value& element : *elements.asArray())
        if (!inList(element, list))
            return false;
    return true;
}

// Substring tests. An empty text to look for finds nothing: a row left empty in the editor must not
// tag every download.
bool textTest(const Condition& c, const std::string& subject)
{
    if (c.operand.asString()->empty())
        return false;
    // Filled by conditionFromRow. A condition made in another way must fill it too, because the
    // check above looks at the unfolded operand and Qt finds an empty text in any other.
    const QString& o = c.foldedOperand;
    const QString s = QString::fromStdString(TextMatching::foldCaseAndDiacritics(subject));
    switch (c.op) {
    case Operator::Contains:
        return s.contains(o);
    case Operator::BeginsWith:
        return s.startsWith(o);
    default:
        return s.endsWith(o);
    }
}

bool holds(const Condition& c, const Dictionary& object)
{
    const Value& value = lookup(object, c.key);
    const std::string* text = value.asString();
    switch (c.op) {
    case Operator::Contains:
    case Operator::BeginsWith:
    case Operator::EndsWith:
        return text && textTest(c, *text);
    case Operator::Like:
        return text && TextMatching::likeMatch(*text, *c.operand.asString());
    case Operator::Matches:
        // A missing expression is one that did not compile.
        return text && c.expression && c.expression->match(QString::fromStdString(*text)).hasMatch();
    case Operator::Equal:
        return same(value, c.operand);
    case Operator::NotEqual:
        return !same(value, c.operand);
    case Operator::Less:
        // Values that cannot be compared give an empty optional, which equals neither -1 nor 1, so
        // both this test and Greater fail for them.
        return compareNumbers(value, c.operand) == -1;
    case Operator::Greater:
        return compareNumbers(value, c.operand) == 1;
    case Operator::Within: {
        const std::optional<int> low = compareNumbers(value, c.operand);
        // The upper bound is left out, so neighbouring ranges do not overlap: a file of 4194304
        // bytes is 4 MB and not 3 MB.
        return low && *low >= 0 && compareNumbers(value, c.upper) == -1;
    }
    case Operator::AtMost: {
        const std::optional<int> order = compareNumbers(value, c.operand);
        // The optional must be tested first: an empty one orders before every number, so comparing
        // it directly with 0 would let values through that cannot be compared.
        return order && *order <= 0;
    }
    case Operator::AtLeast: {
        const std::optional<int> order = compareNumbers(value, c.operand);
        return order && *order >= 0;
    }
    case Operator::Between: {
        const std::optional<int> low = compareNumbers(value, c.operand);
        const std::optional<int> high = compareNumbers(value, c.upper);
        // Both bounds belong to the range, unlike those of Within.
        return low && high && *low >= 0 && *high <= 0;
    }
    case Operator::HasAll:
        return allElementsIn(c.operand, value);
    case Operator::HasAny:
        return anyElementIn(value, c.operand);
    case Operator::HasNone:
        // Also true for a field that holds no list, as inList then finds none of the tokens.
        return !anyElementIn(c.operand, value);
    case Operator::Narrowly:
        // Inclusion both ways: the same tokens, whatever their order or repeats. An empty field
        // fails the second half, since the operand is not empty.
        return allElementsIn(value, c.operand) && allElementsIn(c.operand, value);
    case Operator::AnyIn:
        return anyElementIn(value, c.operand);
    case Operator::NoneIn:
        return !anyElementIn(value, c.operand);
    case Operator::In:
        return inList(value, c.operand);
    case Operator::NotIn:
        return !inList(value, c.operand);
    }
    return false;
}

std::string decimalText(double number)
{
    char buffer[32];
    // Writes the shortest digits that read back as the same double, whatever the locale. No
    // terminating zero is written, so the length comes from the returned pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

std::string constantText(const Value& value)
{
    if (const std::string* s = value.asString()) {
        std::string quoted = "\"";
        for (char c : *s) {
            // Quotes and backslashes are escaped so that the text cannot end early: a"b becomes
            // "a\"b".
            if (c == '"' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        return quoted + '"';
    }
    if (const Array* list = value.asArray()) {
        std::string text = "{";
        // Calls itself for each element, so texts in a list are quoted too, and a list within a
        // list gets its own braces.
        for (size_t i = 0; i < list->size(); ++i)
            text += (i ? ", " : "") + constantText((*list)[i]);
        return text + "}";
    }
    if (value.isReal())
        return decimalText(value.toDouble());
    if (value.isDate()) {
        // Seconds since 1 January 2001 UTC, as the predicate language writes a date.
        const double seconds = value.toDate().time_since_epoch().count() / 1000.0 - 978307200.0;
        return "CAST(" + decimalText(seconds) + ", \"NSDate\")";
    }
    return value.toString();
}

} // namespace

std::string AutoTagRule::conditionText(const Condition& c)
{
    const std::string& k = c.key;
    const std::string v = constantText(c.operand);
    switch (c.op) {
    case Operator::Contains:
        return k + " CONTAINS[cd] " + v;
    case Operator::BeginsWith:
        return k + " BEGINSWITH[cd] " + v;
    case Operator::EndsWith:
        return k + " ENDSWITH[cd] " + v;
    case Operator::Like:
        return k + " LIKE[cd] " + v;
    case Operator::Matches:
        // The expression as entered, without the anchors and limits it is run with.
        return k + " MATCHES " + v;
    case Operator::Equal:
        return k + " == " + v;
    case Operator::NotEqual:
        return k + " != " + v;
    case Operator::Less:
        return k + " < " + v;
    case Operator::Greater:
        return k + " > " + v;
    case Operator::Within:
        // The strict comparison keeps the upper bound out, as in holds: 3 MB on a field named size
        // reads size >= 3145728 AND 4194304 > size.
        return k + " >= " + v + " AND " + constantText(c.upper) + " > " + k;
    case Operator::AnyIn:
        return "ANY " + k + " IN " + v;
    case Operator::NoneIn:
        return "NONE " + k + " IN " + v;
    case Operator::In:
        return k + " IN " + v;
    case Operator::NotIn:
        return "NOT " + k + " IN " + v;
    case Operator::AtMost:
        return k + " <= " + v;
    case Operator::AtLeast:
        return k + " >= " + v;
    case Operator::Between:
        return k + " >= " + v + " AND " + k + " <= " + constantText(c.upper);
    case Operator::HasAll:
        return "ALL " + v + " IN " + k;
    case Operator::HasAny:
        return "ANY " + k + " IN " + v;
    case Operator::HasNone:
        return "NONE " + v + " IN " + k;
    case Operator::Narrowly:
        return "(ALL " + k + " IN " + v + ") AND (ALL " + v + " IN " + k + ")";
    }
    return {};
}

std::optional<AutoTagRule> AutoTagRule::fromDictionary(const Value& rule, const Array& options, Platform::Date now)
{
    const Value& predicate = rule["predicate"];
    AutoTagRule built;
    // Anything other than "All", a missing entry included, means that one condition is enough.
    built._all = predicate["firstItem"] == Value("All");
    // Rows without a usable condition are skipped, and the remaining ones decide alone.
    for (const Value& row : predicate["predicateItems"].toArray())
        if (std::optional<Condition> condition = conditionFromRow(row, options, now))
            built._conditions.push_back(std::move(*condition));
    // Without conditions evaluate would return _all, so an "All" rule would hold for every object.
    if (built._conditions.empty())
        return std::nullopt;
    return built;
}

bool AutoTagRule::evaluate(const Dictionary& object) const
{
    for (const Condition& condition : _conditions)
        if (holds(condition, object) != _all)
            return !_all;
    return _all;
}

std::string AutoTagRule::text() const
{
    std::string joined;
    for (const Condition& condition : _conditions) {
        if (!joined.empty())
            joined += _all ? " && " : " || ";
        // The parentheses keep a condition together that contains an AND of its own, such as
        // Within or Between, when it is joined with others by "||".
        joined += "(" + conditionText(condition) + ")";
    }
    return joined;
}
