/*
 * Converts values between what a caller supplies, the one form an attribute keeps, and SQLite's
 * storage classes. Setting a value goes through normalized, and bind then writes that form as it
 * is. On the way back column checks the storage class first and sends numbers through normalized
 * again, so a number in the file meets the same limits as one set by a caller.
 */
#include "Platform/ObjectStore/AttributeValue.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace Platform::AttributeValue {

namespace {

// Both ends are inclusive.
struct Range {
    int64_t low;
    int64_t high;
};

// Signed 64-bit bounds serve the unsigned types too, as UINT32_MAX (4294967295) fits easily. A
// type that is no fixed-width integer has no range, which normalized treats as a refusal.
std::optional<Range> integerRange(AttributeType type)
{
    switch (type) {
    case AttributeType::Int16: return Range{INT16_MIN, INT16_MAX};
    case AttributeType::Int32: return Range{INT32_MIN, INT32_MAX};
    case AttributeType::Int64: return Range{INT64_MIN, INT64_MAX};
    case AttributeType::UInt8: return Range{0, UINT8_MAX};
    case AttributeType::UInt32: return Range{0, UINT32_MAX};
    default: return std::nullopt;
    }
}

bool isUnsignedType(AttributeType type)
{
    return type == AttributeType::UInt8 || type == AttributeType::UInt32;
}

// A bool, integer or integral real as int64; none for anything else or out of int64's range.
std::optional<int64_t> exactInteger(const Value& value)
{
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (value.isInteger()) {
        // An unsigned value above INT64_MAX has no int64 equal to it, so it is refused before the
        // conversion.
        if (value.isUnsigned() && value.toUInt64() > uint64_t(INT64_MAX))
            return std::nullopt;
        return value.toInt64();
    }
    // So 3.0 gives 3, while 3.5, NaN and the infinities give none. The low bound, -2^63, is
    // allowed because it is exactly INT64_MIN.
    if (value.isReal()) {
        double d = value.toDouble();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

} // namespace

std::optional<Value> normalized(AttributeType type, const Value& value)
{
    // Absent fits every type: it is how an attribute is cleared.
    if (value.isAbsent())
        return value;
    switch (type) {
    case AttributeType::Bool:
        if (!value.isNumber())
            return std::nullopt;
        return Value(value.toBool());
    case AttributeType::Real:
        if (!value.isNumber())
            return std::nullopt;
        return Value(value.toDouble());
    case AttributeType::Number:
        // A real stays real even when integral, so 2.0 is not turned into 2; bools and integers
        // all become int64, true as 1.
        if (value.isReal())
            return value;
        if (auto n = exactInteger(value))
            return Value(*n);
        return std::nullopt;
    case AttributeType::String:
        if (!value.isString())
            return std::nullopt;
        return value;
    case AttributeType::Date:
        if (!value.isDate())
            return std::nullopt;
        return value;
    case AttributeType::Data:
        if (!value.isData())
            return std::nullopt;
        return value;
    default: break;
    }
    // For UInt8, 255 passes, 256 and -1 are refused, and the integral real 12.0 passes as 12.
    auto range = integerRange(type);
    auto n = exactInteger(value);
    if (!range || !n || *n < range->low || *n > range->high)
        return std::nullopt;
    if (isUnsignedType(type))
        return Value(static_cast<uint64_t>(*n));
    return Value(*n);
}

const char* columnType(AttributeType type)
{
    switch (type) {
    case AttributeType::Real: return "REAL";
    case AttributeType::Number: return "";   // no affinity: integers and reals stay what they were
    case AttributeType::String: return "TEXT";
    case AttributeType::Data: return "BLOB";
    default: return "INTEGER";   // bools, integers, dates (milliseconds since 1970)
    }
}

int bind(sqlite3_stmt* statement, int index, const Value& value)
{
    switch (value.type()) {
    case Value::Type::Absent: return sqlite3_bind_null(statement, index);
    case Value::Type::Bool: return sqlite3_bind_int(statement, index, value.toBool() ? 1 : 0);
    // An unsigned value from normalized is at most UINT32_MAX, so the signed 64-bit call holds it.
    case Value::Type::Integer: return sqlite3_bind_int64(statement, index, value.toInt64());
    case Value::Type::Real: return sqlite3_bind_double(statement, index, value.toDouble());
    case Value::Type::String: {
        const std::string& text = *value.asString();
        // The explicit length keeps text that contains a NUL byte whole, and SQLITE_TRANSIENT
        // makes SQLite take its own copy, so the value may go before the statement runs.
        return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    case Value::Type::Data: {
        const Data& bytes = *value.asData();
        // An empty blob is a value; binding a null pointer would store NULL.
        if (bytes.empty())
            return sqlite3_bind_zeroblob(statement, index, 0);
        return sqlite3_bind_blob64(statement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    }
    case Value::Type::Date:
        // column builds the date back from this count as milliseconds, so both ends must keep the
        // same unit.
        return sqlite3_bind_int64(statement, index, value.toDate().time_since_epoch().count());
    default: return SQLITE_MISMATCH;
    }
}

Value column(sqlite3_stmt* statement, int index, AttributeType type)
{
    // The storage class is asked first: once a text or blob call has converted the value, SQLite
    // leaves the reported type undefined.
    int stored = sqlite3_column_type(statement, index);
    if (stored == SQLITE_NULL)
        return {};
    switch (type) {
    case AttributeType::String: {
        if (stored != SQLITE_TEXT)
            return {};
        auto text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
        return Value(std::string(text, sqlite3_column_bytes(statement, index)));
    }
    case AttributeType::Data: {
        if (stored != SQLITE_BLOB)
            return {};
        auto bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, index));
        // An empty blob comes back as a null pointer with length 0, which gives an empty Data and
        // not an absent value, matching what bind wrote.
        return Value(Data(bytes, bytes + sqlite3_column_bytes(statement, index)));
    }
    case AttributeType::Date:
        if (stored != SQLITE_INTEGER)
            return {};
        return Value(Date(std::chrono::milliseconds(sqlite3_column_int64(statement, index))));
    default: break;
    }
    // Stays absent when a numeric attribute's column holds text or a blob, and normalized lets
    // absent through.
    Value number;
    if (stored == SQLITE_INTEGER)
        number = Value(static_cast<int64_t>(sqlite3_column_int64(statement, index)));
    else if (stored == SQLITE_FLOAT)
        number = Value(sqlite3_column_double(statement, index));
    // A number beyond the type's range, such as 300 for a UInt8, reads as absent.
    return normalized(type, number).value_or(Value());
}

} // namespace Platform::AttributeValue
