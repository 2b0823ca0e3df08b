/*
 * Implements a variant value and its conversions between types. The `to...` methods probe the
 * alternatives in turn and give a fallback, or an empty container, when none fits; numbers out of
 * range are clamped, not wrapped. Dictionaries sit behind a heap pointer in `DictionaryBox`, which
 * `asDictionary` hides from callers. Lookups that find nothing share one static absent value, so
 * they can return references.
 */
#include "Platform/Value.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace Platform {

namespace {

// Joins several lambdas into one callable whose overloads `std::visit` picks from by the held
// alternative.
template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
// Lets `Overloaded{...}` deduce its bases from the lambdas, whose types cannot be spelled out.
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// Clamps a real into an integer range; NaN answers 0.
template <class I> I clampReal(double d)
{
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(d))
        return 0;
    if (d <= static_cast<double>(std::numeric_limits<I>::min()))
        return std::numeric_limits<I>::min();
    // The max of a 64-bit type rounds up as a double, so >= catches it.
    if (d >= static_cast<double>(std::numeric_limits<I>::max()))
        return std::numeric_limits<I>::max();
    // In range by now, so the cast only drops the fraction: -3.7 gives -3 as `int64_t`, while
    // `uint64_t` has already returned 0 above.
    return static_cast<I>(d);
}

template <class N> std::string decimal(N n)
{
    // Room enough for the longest 64-bit integer and for the shortest round-trip form of a double,
    // so the result's error code is not checked. The text ignores the locale: 0.5 gives "0.5", and
    // 2.0 gives "2".
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, res.ptr);
}

} // namespace

// Every record of the store holds a Value per attribute; see DictionaryBox.
static_assert(sizeof(Value) <= 40);

Value::DictionaryBox::DictionaryBox(Platform::Dictionary d) : _d(std::make_unique<Platform::Dictionary>(std::move(d)))
{
}

// A deep copy: the two boxes share nothing afterwards. A moved-from box has no dictionary, and its
// copy has none either.
Value::DictionaryBox::DictionaryBox(const DictionaryBox& other)
    : _d(other._d ? std::make_unique<Platform::Dictionary>(*other._d) : nullptr)
{
}

Value::DictionaryBox::DictionaryBox(DictionaryBox&& other) noexcept = default;

Value::DictionaryBox& Value::DictionaryBox::operator=(const DictionaryBox& other)
{
    // The copy is finished before the old dictionary is freed, so assigning a box nested inside
    // this one works.
    if (this != &other)
        _d = other._d ? std::make_unique<Platform::Dictionary>(*other._d) : nullptr;
    return *this;
}

Value::DictionaryBox& Value::DictionaryBox::operator=(DictionaryBox&& other) noexcept = default;

Value::DictionaryBox::~DictionaryBox() = default;

const Platform::Dictionary& Value::DictionaryBox::get() const
{
    // Stands in for a moved-from box, since a const call cannot create the missing dictionary.
    static const Platform::Dictionary empty;
    return _d ? *_d : empty;
}

Platform::Dictionary& Value::DictionaryBox::get()
{
    // The caller may write through the reference, so an emptied box gets a dictionary of its own,
    // not the shared empty one.
    if (!_d)
        _d = std::make_unique<Platform::Dictionary>();
    return *_d;
}

Value::Type Value::type() const
{
    // Signed and unsigned integers report the same type; which of the two is stored matters only
    // inside the conversions.
    return std::visit(Overloaded{
                          [](std::monostate) { return Type::Absent; },
                          [](bool) { return Type::Bool; },
                          [](int64_t) { return Type::Integer; },
                          [](uint64_t) { return Type::Integer; },
                          [](double) { return Type::Real; },
                          [](const std::string&) { return Type::String; },
                          [](const Platform::Data&) { return Type::Data; },
                          [](const Platform::Date&) { return Type::Date; },
                          [](const Platform::Array&) { return Type::Array; },
                          [](const DictionaryBox&) { return Type::Dictionary; },
                      },
                      _v);
}

bool Value::toBool(bool fallback) const
{
    if (auto b = std::get_if<bool>(&_v))
        return *b;
    if (auto i = std::get_if<int64_t>(&_v))
        return *i != 0;
    if (auto u = std::get_if<uint64_t>(&_v))
        return *u != 0;
    if (auto d = std::get_if<double>(&_v))
        return *d != 0.0;
    // Text is not parsed: a string "1" gives the fallback, as dates, data and containers do.
    return fallback;
}

int64_t Value::toInt64(int64_t fallback) const
{
    if (auto b = std::get_if<bool>(&_v))
        return *b ? 1 : 0;
    if (auto i = std::get_if<int64_t>(&_v))
        return *i;
    // Values above the signed maximum stop there; a plain cast would turn 18446744073709551615
    // into -1.
    if (auto u = std::get_if<uint64_t>(&_v))
        return *u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                                : static_cast<int64_t>(*u);
    if (auto d = std::get_if<double>(&_v))
        return clampReal<int64_t>(*d);
    return fallback;
}

uint64_t Value::toUInt64(uint64_t fallback) const
{
    if (auto b = std::get_if<bool>(&_v))
        return *b ? 1 : 0;
    // Negative numbers become 0, so -5 does not wrap to a huge count.
    if (auto i = std::get_if<int64_t>(&_v))
        return *i < 0 ? 0 : static_cast<uint64_t>(*i);
    if (auto u = std::get_if<uint64_t>(&_v))
        return *u;
    if (auto d = std::get_if<double>(&_v))
        return clampReal<uint64_t>(*d);
    return fallback;
}

double Value::toDouble(double fallback) const
{
    if (auto b = std::get_if<bool>(&_v))
        return *b ? 1.0 : 0.0;
    if (auto i = std::get_if<int64_t>(&_v))
        return static_cast<double>(*i);
    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    if (auto u = std::get_if<uint64_t>(&_v))
        return static_cast<double>(*u);
    if (auto d = std::get_if<double>(&_v))
        return *d;
    return fallback;
}

std::string Value::toString(std::string_view fallback) const
{
    if (auto s = std::get_if<std::string>(&_v))
        return *s;
    if (auto b = std::get_if<bool>(&_v))
        return *b ? "1" : "0";
    if (auto i = std::get_if<int64_t>(&_v))
        return decimal(*i);
    if (auto u = std::get_if<uint64_t>(&_v))
        return decimal(*u);
    if (auto d = std::get_if<double>(&_v))
        return decimal(*d);
    return std::string(fallback);
}

Platform::Date Value::toDate(Platform::Date fallback) const
{
    if (auto d = std::get_if<Platform::Date>(&_v))
        return *d;
    return fallback;
}

const Platform::Dictionary* Value::asDictionary() const
{
    auto box = std::get_if<DictionaryBox>(&_v);
    return box ? &box->get() : nullptr;
}

Platform::Dictionary* Value::asDictionary()
{
    auto box = std::get_if<DictionaryBox>(&_v);
    // Null means another type is held; an empty dictionary still gives a pointer. It points into
    // this value, so assigning another type to the value invalidates it.
    return box ? &box->get() : nullptr;
}

Platform::Array Value::toArray() const
{
    if (auto a = asArray())
        return *a;
    return {};
}

Platform::Dictionary Value::toDictionary() const
{
    if (auto d = asDictionary())
        return *d;
    return {};
}

Platform::Data Value::toData() const
{
    if (auto d = asData())
        return *d;
    return {};
}

const Value& Value::operator[](std::string_view key) const
{
    if (auto d = asDictionary())
        return lookup(*d, key);
    // Absent is itself indexable, so a chain such as `v["a"]["b"]` needs no check between the
    // steps.
    return absentValue();
}

bool operator==(const Value& a, const Value& b)
{
    // Integers compare by number, whichever signedness stores them: a signed 5 equals an unsigned
    // 5.
    if (a.isInteger() && b.isInteger()) {
        const bool negA = std::holds_alternative<int64_t>(a._v) && std::get<int64_t>(a._v) < 0;
        const bool negB = std::holds_alternative<int64_t>(b._v) && std::get<int64_t>(b._v) < 0;
        // Signs are compared first because `toUInt64` clamps: -1 and 0 would both read as 0 and
        // seem equal.
        if (negA != negB)
            return false;
        return negA ? a.toInt64() == b.toInt64() : a.toUInt64() == b.toUInt64();
    }
    // Different alternatives are unequal, so the integer 1 matches neither the real 1.0 nor true.
    return a._v == b._v;
}

const Value& absentValue()
{
    static const Value absent;
    return absent;
}

const Value& lookup(const Dictionary& dict, std::string_view key)
{
    auto it = dict.find(key);
    // The reference lasts only as long as the entry stays in `dict`; the absent value lives until
    // program exit.
    return it == dict.end() ? absentValue() : it->second;
}

} // namespace Platform
