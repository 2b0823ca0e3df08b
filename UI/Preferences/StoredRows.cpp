/*
 * Decides whether a stored row can be shown in the editor's controls, and puts stored values into
 * words. fitsControls finds the row's option by compare_object, then the position of its
 * compareType among those of the option's type, and hands both to fitsValue, which picks the check
 * for the value. A step that finds nothing makes the row unfit. describeValue stands apart from
 * these checks and takes values whether they fit or not.
 */
#include "UI/Preferences/StoredRows.h"

#include "Model/Tags/PredicateBuilder.h"
#include "UI/Preferences/RVPredicateEditorItem.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

using Platform::Array;
using Platform::Dictionary;
using Platform::lookup;
using Platform::Value;

namespace {

bool contains(const Array& list, const Value& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool isWholeNumber(const Value& value)
{
    // An unsigned value is refused whatever its size, and 2147483648 is one past the upper limit.
    return value.isInteger() && !value.isUnsigned() && value.toInt64() >= std::numeric_limits<int32_t>::min() &&
           value.toInt64() <= std::numeric_limits<int32_t>::max();
}

Array keysOf(const std::vector<std::string>& keys)
{
    return Array(keys.begin(), keys.end());
}

// {"number": whole number, "demension": one of the units} and nothing else.
bool isAmount(const Value& value, const std::vector<std::string>& units)
{
    const Dictionary* d = value.asDictionary();
    // Both keys must hold a fitting value, so a size of 2 leaves no room for a third key.
    return d && d->size() == 2 && isWholeNumber(value["number"]) && contains(keysOf(units), value["demension"]);
}

// Tokens the token field keeps as they are: texts without surrounding blanks, commas or control characters.
bool isTokenList(const Value& value)
{
    if (!value.isArray())
        return false;
    // An empty list passes, while a single bad token refuses the whole list.
    for (const Value& token : *value.asArray()) {
        const std::string* text = token.asString();
        if (!text || text->empty())
            return false;
        const QString q = QString::fromStdString(*text);
        if (q.trimmed() != q ||
            std::any_of(q.begin(), q.end(), [](QChar c) { return c == u',' || c.category() == QChar::Other_Control; }))
            return false;
    }
    return true;
}

// A date the picker can show: it counts days from 14 September 1752 to the end of 9999.
bool isPickerDate(const Value& value)
{
    if (!value.isDate())
        return false;
    // The day is taken in local time, so an instant near midnight can fall on another day than in
    // UTC.
    const QDate day = QDateTime::fromMSecsSinceEpoch(value.toDate().time_since_epoch().count()).date();
    return day >= QDate(1752, 9, 14) && day <= QDate(9999, 12, 31);
}

bool isOfferedEnumValue(const Value& value, const Dictionary& option)
{
    const Array keys = lookup(option, "enum").toArray();
    // A plain key is enough even where the option has a second level.
    if (value.isString())
        return contains(keys, value);
    const Dictionary* d = value.asDictionary();
    if (!d || d->size() != 2 || lookup(option, "subtype") != Value("doubleEnum"))
        return false;
    // The key's position selects its own list in enum_objects: the second key, at index 1, allows
    // just the values in objects[1].
    const auto key = std::find(keys.begin(), keys.end(), value["enum"]);
    if (key == keys.end())
        return false;
    const Array objects = lookup(option, "enum_objects").toArray();
    const size_t index = key - keys.begin();
    // enum_objects may be shorter than enum; a key past its end has no second values to offer, so
    // the pair is refused.
    return index < objects.size() && contains(objects[index].toArray(), value["doubleEnum"]);
}

bool fitsValue(const Dictionary& option, size_t compareIndex, const Value& value)
{
    const std::string type = lookup(option, "type").toString();
    const std::string subtype = lookup(option, "subtype").toString();
    if (type == "string")
        return value.isString();
    if (type == "enum")
        return isOfferedEnumValue(value, option);
    // compareIndex counts within the compare types for dates: 0 takes a number with a unit, 1 to 3
    // a date, and later ones no value at all.
    if (type == "date") {
        if (compareIndex == 0)
            return isAmount(value, RVPredicateEditorItem::dateLastArray());
        if (compareIndex <= 3)
            return isPickerDate(value);
        return value.isAbsent();
    }
    if (type == "number") {
        if (subtype == "size")
            return isAmount(value, RVPredicateEditorItem::sizeTypeArray());
        // Infinity and NaN are refused although they are floating-point values.
        if (subtype == "float")
            return value.isReal() && std::isfinite(value.toDouble());
        return isWholeNumber(value);
    }
    if (type == "token")
        return isTokenList(value);
    return false;
}

} // namespace

bool StoredRows::fitsControls(const Value& row, const Array& options)
{
    const std::string* key = row["compare_object"].asString();
    // A compare_object that is not text leaves the option null as well, so one check covers both
    // cases.
    const Dictionary* option = key ? PredicateBuilder::optionsItemWithName(*key, options) : nullptr;
    if (!option)
        return false;
    const std::vector<std::string>* compareTypes =
        RVPredicateEditorItem::compareTypesByItemType(lookup(*option, "type").toString());
    const std::string* compareType = row["compareType"].asString();
    if (!compareTypes || !compareType)
        return false;
    // The position, not the text, goes on to fitsValue, so reordering the compare types would
    // change which date values fit.
    const auto position = std::find(compareTypes->begin(), compareTypes->end(), *compareType);
    if (position == compareTypes->end())
        return false;
    return fitsValue(*option, position - compareTypes->begin(), row["value"]);
}

QString StoredRows::describeValue(const Value& value)
{
    if (const std::string* text = value.asString())
        return QString::fromStdString(*text);
    if (value.isDate())
        return QLocale().toString(QDateTime::fromMSecsSinceEpoch(value.toDate().time_since_epoch().count()),
                                  QLocale::ShortFormat);
    // Uses the fewest digits that read back as the same number, so 0.1 stays 0.1.
    if (value.isReal())
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (value.isNumber())
        return QString::fromStdString(value.toString());
    if (const Array* list = value.asArray()) {
        QStringList parts;
        // Elements go through this method again, so a list within a list ends up in the same
        // comma-separated text.
        for (const Value& element : *list)
            parts << describeValue(element);
        return parts.join(QStringLiteral(", "));
    }
    if (value.isDictionary()) {
        // Amounts and enum pairs are each recognised by one key: number 5 with demension MB reads
        // "5 MB", and enum A with doubleEnum B reads "A / B".
        if (!value["demension"].isAbsent())
            return describeValue(value["number"]) + u' ' + describeValue(value["demension"]);
        if (!value["enum"].isAbsent())
            return describeValue(value["enum"]) + QStringLiteral(" / ") + describeValue(value["doubleEnum"]);
        QStringList parts;
        // Other dictionaries name their keys, as in "a: 1, b: 2".
        for (const auto& [key, element] : *value.asDictionary())
            parts << QString::fromStdString(key) + QStringLiteral(": ") + describeValue(element);
        return parts.join(QStringLiteral(", "));
    }
    // What none of the cases above takes, such as an absent value, gives an empty text.
    return {};
}
