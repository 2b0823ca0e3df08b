#pragma once
// Property-list value: the currency of settings, property lists, notification user info and task parameters.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace Platform {

class Value;

using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value, std::less<>>;
using Data = std::vector<uint8_t>;
using Date = std::chrono::time_point<std::chrono::system_clock, std::chrono::milliseconds>;

// A default-constructed Value is "absent" (no value at all), which is not the same as 0, false or "".
// Integers remember whether they were given as unsigned, so values above INT64_MAX survive.
class Value {
public:
    enum class Type { Absent, Bool, Integer, Real, String, Data, Date, Array, Dictionary };

    Value() = default;
    Value(bool b) : _v(b) {}
    // Every integer type but bool and the character types; signedness picks the stored form.
    template <class T,
              std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
                                   !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
                                   !std::is_same_v<T, char32_t> && !std::is_same_v<T, wchar_t>,
                               int> = 0>
    Value(T n)
    {
        if constexpr (std::is_signed_v<T>)
            _v = static_cast<int64_t>(n);
        else
            _v = static_cast<uint64_t>(n);
    }
    Value(double d) : _v(d) {}
    Value(float f) : _v(static_cast<double>(f)) {}
    Value(const char* s) : _v(std::string(s)) {}
    Value(std::string s) : _v(std::move(s)) {}
    Value(std::string_view s) : _v(std::string(s)) {}
    Value(Platform::Data d) : _v(std::move(d)) {}
    Value(Platform::Date d) : _v(d) {}
    Value(Platform::Array a) : _v(std::move(a)) {}
    Value(Platform::Dictionary d) : _v(std::in_place_type<DictionaryBox>, std::move(d)) {}

    Type type() const;
    bool isAbsent() const { return _v.index() == 0; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }
    // True only for an integer stored as unsigned.
    bool isUnsigned() const { return std::holds_alternative<uint64_t>(_v); }

    // Number conversions as NSNumber does them: bools, integers and reals convert into each other;
    // anything else (absent, strings, containers) answers the fallback. Out-of-range values clamp.
    bool toBool(bool fallback = false) const;
    int64_t toInt64(int64_t fallback = 0) const;
    uint64_t toUInt64(uint64_t fallback = 0) const;
    double toDouble(double fallback = 0.0) const;
    // Strings as they are; numbers as their decimal text (bools as "1"/"0"); else the fallback.
    std::string toString(std::string_view fallback = {}) const;
    Platform::Date toDate(Platform::Date fallback = {}) const;

    // Typed access without conversion: null when the value is of another kind.
    const std::string* asString() const { return std::get_if<std::string>(&_v); }
    const Platform::Data* asData() const { return std::get_if<Platform::Data>(&_v); }
    const Platform::Array* asArray() const { return std::get_if<Platform::Array>(&_v); }
    Platform::Array* asArray() { return std::get_if<Platform::Array>(&_v); }
    const Platform::Dictionary* asDictionary() const;
    Platform::Dictionary* asDictionary();

    // Copies of containers, empty when the value is of another kind.
    Platform::Array toArray() const;
    Platform::Dictionary toDictionary() const;
    Platform::Data toData() const;

    // Dictionary member lookup; an absent Value when this is no dictionary or the key is missing.
    const Value& operator[](std::string_view key) const;

    // Integers compare by number whatever their signedness; other kinds must match exactly
    // (a bool is not equal to the integer 1, as property lists keep them apart).
    friend bool operator==(const Value& a, const Value& b);

private:
    // A dictionary lives behind a pointer: a map is larger than every other kind, and a Value is as large as its
    // largest kind, so a store's records (dozens of values each, hardly any a dictionary) would pay for it in
    // every value. Copies copy the dictionary; a moved-from box reads as an empty one.
    class DictionaryBox {
    public:
        explicit DictionaryBox(Platform::Dictionary d);
        DictionaryBox(const DictionaryBox& other);
        DictionaryBox(DictionaryBox&& other) noexcept;
        DictionaryBox& operator=(const DictionaryBox& other);
        DictionaryBox& operator=(DictionaryBox&& other) noexcept;
        ~DictionaryBox();

        const Platform::Dictionary& get() const;
        Platform::Dictionary& get();
        friend bool operator==(const DictionaryBox& a, const DictionaryBox& b) { return a.get() == b.get(); }

    private:
        std::unique_ptr<Platform::Dictionary> _d;
    };

    std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, Platform::Data, Platform::Date,
                 Platform::Array, DictionaryBox>
        _v;
};

// The shared absent value that lookups hand out.
const Value& absentValue();

// dict.at()-style lookup that answers an absent Value for a missing key.
const Value& lookup(const Dictionary& dict, std::string_view key);

} // namespace Platform
