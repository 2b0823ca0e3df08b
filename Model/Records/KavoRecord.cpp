/*
 * Maps optional C++ values onto the store's untyped attributes for the record classes. Setters
 * write an empty Value for none, and getters answer none when the attribute holds nothing or
 * another type.
 */
#include "Model/Records/KavoRecord.h"

std::optional<std::string> KavoRecord::text(std::string_view attribute) const
{
    if (const std::string* text = value(attribute).asString())
        return *text;
    return std::nullopt;
}

void KavoRecord::setText(std::string_view attribute, std::optional<std::string_view> text)
{
    // Only a missing text clears the attribute; an empty string is stored as a string and reads
    // back as "".
    setValue(attribute, text ? Platform::Value(*text) : Platform::Value());
}

std::optional<Platform::Date> KavoRecord::date(std::string_view attribute) const
{
    const Platform::Value& date = value(attribute);
    // The type is checked first, so toDate is called only on a real date.
    if (!date.isDate())
        return std::nullopt;
    return date.toDate();
}

void KavoRecord::setDate(std::string_view attribute, std::optional<Platform::Date> date)
{
    setValue(attribute, date ? Platform::Value(*date) : Platform::Value());
}

std::optional<Platform::Data> KavoRecord::data(std::string_view attribute) const
{
    if (const Platform::Data* data = value(attribute).asData())
        return *data;
    return std::nullopt;
}

void KavoRecord::setData(std::string_view attribute, std::optional<Platform::Data> data)
{
    setValue(attribute, data ? Platform::Value(std::move(*data)) : Platform::Value());
}
