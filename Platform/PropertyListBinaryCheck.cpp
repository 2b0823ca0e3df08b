// The check every binary property list passes before libplist reads it. libplist 2.2 recurses once per
// level of nesting, copies an object again for every reference to it and asserts on a dictionary key that
// holds NUL: one crafted file would crash the program or exhaust its memory. This walk needs no recursion
// and stops at the first thing libplist could not take safely.
#include "Platform/PropertyListCodecs.h"

#include <cstdint>
#include <vector>

namespace Platform::PropertyListCodecs {

namespace {

// The version digits are part of the match, so any other version fails in `readTrailer`.
constexpr std::string_view magic = "bplist00";
constexpr size_t trailerSize = 32;

// Object markers (high nibble).
enum Marker : unsigned char {
    Simple = 0x0,
    Integer = 0x1,
    Real = 0x2,
    DateObject = 0x3,
    DataObject = 0x4,
    AsciiString = 0x5,
    Utf16String = 0x6,
    Uid = 0x8,
    ArrayObject = 0xA,
    DictionaryObject = 0xD,
};

// An object's decoded header. `object` returns one only when its whole payload lies before the
// offset table, so callers read the payload without further bounds checks.
struct Object {
    unsigned char marker;
    uint64_t count; // elements, entries, characters or bytes
    size_t payload; // offset of the first byte after the marker and its count
};

// One pass over one buffer, which must outlive the check as only a view is held. `readTrailer`
// fills in the layout, `walk` follows references from the top object, and the first failure ends
// the run with its reason in `_why`.
class BinaryCheck {
public:
    explicit BinaryCheck(std::string_view bytes) : _bytes(bytes) {}

    bool run(std::string* error)
    {
        // The order matters: `walk` indexes the offset table and sizes its reads by what
        // `readTrailer` has validated.
        const bool ok = readTrailer() && walk();
        if (!ok && error)
            *error = _why;
        return ok;
    }

private:
    std::string_view _bytes;
    std::string _why;
    unsigned _offsetSize = 0;
    unsigned _refSize = 0;
    uint64_t _objectCount = 0;
    uint64_t _top = 0;
    size_t _tableOffset = 0; // objects lie between the header and here
    // By object index: a key string shared by many dictionaries is scanned for NUL once.
    std::vector<bool> _keyChecked;
    // Running total, kept at or below maxBinaryExpandedBytes by `expand`.
    uint64_t _expandedBytes = 0;

    // Returns false so that bool methods can return it directly; those returning an optional call
    // it and then return nothing.
    bool fail(std::string why)
    {
        _why = "binary property list: " + std::move(why);
        return false;
    }

    // Big-endian unsigned of `size` bytes (at most 8) at `at`; the caller has checked the bounds.
    uint64_t number(size_t at, unsigned size) const
    {
        uint64_t n = 0;
        for (unsigned i = 0; i < size; ++i)
            n = (n << 8) | static_cast<unsigned char>(_bytes[at + i]);
        // The cast above keeps a byte over 0x7F from being sign-extended into the higher bits. The
        // bytes 01 02 give 258.
        return n;
    }

    bool readTrailer()
    {
        // The smallest input let through is 41 bytes: 8 of header, 1 of object and 32 of trailer.
        if (_bytes.size() < magic.size() + 1 + trailerSize || _bytes.substr(0, magic.size()) != magic)
            return fail("no header or trailer");
        const size_t trailer = _bytes.size() - trailerSize;
        // Within the trailer, byte 6 is the width of a table offset and byte 7 the width of a
        // reference; three eight-byte numbers follow at 8, 16 and 24.
        _offsetSize = static_cast<unsigned char>(_bytes[trailer + 6]);
        _refSize = static_cast<unsigned char>(_bytes[trailer + 7]);
        _objectCount = number(trailer + 8, 8);
        _top = number(trailer + 16, 8);
        const uint64_t tableOffset = number(trailer + 24, 8);
        if (_offsetSize < 1 || _offsetSize > 8 || _refSize < 1 || _refSize > 8)
            return fail("bad offset or reference size");
        if (_objectCount == 0 || _objectCount > maxBinaryObjects)
            return fail("object count out of range");
        if (_top >= _objectCount)
            return fail("the top object is not in the table");
        // The table must lie between the header and the trailer. Testing against `trailer` first
        // keeps the subtraction from wrapping, and the limits above keep the product at 2^21 or
        // less, so it cannot overflow.
        if (tableOffset <= magic.size() || tableOffset > trailer || _objectCount * _offsetSize > trailer - tableOffset)
            return fail("the offset table is out of bounds");
        _tableOffset = static_cast<size_t>(tableOffset);
        _keyChecked.assign(static_cast<size_t>(_objectCount), false);
        return true;
    }

    // Decodes the header of the object at `index`, which must be below `_objectCount`: the test on
    // `_top` and `reference` see to that.
    std::optional<Object> object(uint64_t index)
    {
        const uint64_t offset = number(_tableOffset + static_cast<size_t>(index) * _offsetSize, _offsetSize);
        if (offset < magic.size() || offset >= _tableOffset) {
            fail("an object offset is out of bounds");
            return std::nullopt;
        }
        size_t at = static_cast<size_t>(offset);
        const auto marker = static_cast<unsigned char>(_bytes[at++]);
        const unsigned info = marker & 0x0F;
        // Cannot wrap: the offset is below the table, so `at` is at most the table's start after
        // the marker is read.
        const size_t room = _tableOffset - at;
        auto sized = [&](uint64_t bytes) -> std::optional<Object> {
            if (bytes > room) {
                fail("an object runs past the object table");
                return std::nullopt;
            }
            return Object{marker, bytes, at};
        };
        switch (marker >> 4) {
        case Simple:
            if (info != 0x8 && info != 0x9) // false, true
                break;
            return Object{marker, 0, at};
        case Integer:
            if (info > 4)
                break;
            // The low nibble is an exponent: 3 means 8 bytes, 4 means 16.
            return sized(uint64_t(1) << info);
        case Real:
            if (info != 2 && info != 3)
                break;
            return sized(uint64_t(1) << info);
        case DateObject:
            if (info != 3)
                break;
            return sized(8);
        case Uid:
            if (info > 7)
                break;
            // Here the low nibble is the width less one: 0 means 1 byte, 7 means 8.
            return sized(info + 1);
        case DataObject:
        case AsciiString:
        case Utf16String:
        case ArrayObject:
        case DictionaryObject: {
            uint64_t count = info;
            // Counts up to 14 fit the low nibble; 15 says that the count is stored separately. For
            // the bytes 5F 10 14, the marker is an ASCII string, 10 announces a one-byte integer
            // and 14 gives 20 characters, with the payload starting three bytes after the object's
            // offset.
            if (info == 0x0F) {
                // The count follows as an integer object of 1, 2, 4 or 8 bytes.
                if (room < 1 || (static_cast<unsigned char>(_bytes[at]) >> 4) != Integer || (_bytes[at] & 0x0F) > 3) {
                    fail("a malformed object count");
                    return std::nullopt;
                }
                const unsigned size = 1u << (_bytes[at] & 0x0F);
                if (room < 1 + size) {
                    fail("an object count runs past the object table");
                    return std::nullopt;
                }
                count = number(at + 1, size);
                at += 1 + size;
            }
            const uint64_t unit = (marker >> 4) == Utf16String        ? 2
                                  : (marker >> 4) == ArrayObject      ? _refSize
                                  : (marker >> 4) == DictionaryObject ? 2 * _refSize
                                                                      : 1;
            // Dividing the room left avoids a product that a huge count could overflow. With
            // two-byte references a dictionary entry takes 4 bytes, so 100 bytes of room allow 25
            // entries.
            if (count > (_tableOffset - at) / unit) {
                fail("an object runs past the object table");
                return std::nullopt;
            }
            return Object{marker, count, at};
        }
        default:
            break;
        }
        fail("an unsupported object");
        return std::nullopt;
    }

    // `at` must lie in a payload that `object` has bounded. A reference that passes can be used as
    // an index into the offset table and `_keyChecked`.
    std::optional<uint64_t> reference(size_t at)
    {
        const uint64_t ref = number(at, _refSize);
        if (ref >= _objectCount) {
            fail("a reference to a missing object");
            return std::nullopt;
        }
        return ref;
    }

    // Counts an object's bytes once more, as every reference to it makes a copy.
    bool expand(const Object& object)
    {
        const unsigned char kind = object.marker >> 4;
        const uint64_t unit = kind == Utf16String                               ? 2
                              : kind == ArrayObject || kind == DictionaryObject ? sizeof(void*)
                                                                                : 1;
        // A Simple object has a count of 0, so it is charged one byte to cost something at each
        // reference.
        const uint64_t bytes = kind == Simple ? 1 : object.count * unit;
        // Compared by subtraction, which cannot wrap because the total never exceeds the limit.
        if (bytes > maxBinaryExpandedBytes - _expandedBytes)
            return fail("too large once shared objects are expanded");
        _expandedBytes += bytes;
        return true;
    }

    // Keys must be strings free of NUL.
    bool checkKey(uint64_t index)
    {
        const std::optional<Object> key = object(index);
        // Charged before the shortcut below, as each use of a shared key is another copy: a
        // 1000-byte key used five times costs 5000 bytes, though its text is scanned once.
        if (!key || !expand(*key))
            return false;
        if (_keyChecked[static_cast<size_t>(index)])
            return true;
        const std::string_view text = _bytes.substr(key->payload);
        if ((key->marker >> 4) == AsciiString) {
            if (text.substr(0, key->count).find('\0') != std::string_view::npos)
                return fail("a dictionary key holds NUL");
        } else if ((key->marker >> 4) == Utf16String) {
            // A UTF-16 NUL is a whole unit of two zero bytes. One zero byte alone is ordinary: "A"
            // is 00 41.
            for (uint64_t i = 0; i < key->count; ++i)
                if (text[2 * i] == '\0' && text[2 * i + 1] == '\0')
                    return fail("a dictionary key holds NUL");
        } else {
            return fail("a dictionary key is not a string");
        }
        // Only keys that passed are recorded; a bad one ends the whole check.
        _keyChecked[static_cast<size_t>(index)] = true;
        return true;
    }

    // Depth first, on an explicit stack. Every reference counts as a node, as libplist copies shared
    // objects; a reference cycle ends at the depth bound.
    bool walk()
    {
        struct Pending {
            uint64_t index;
            int depth;
        };
        std::vector<Pending> pending{{_top, 0}};
        // The top object is the first node; from here on the count stays at or below
        // maxBinaryObjects.
        uint64_t nodes = 1;
        while (!pending.empty()) {
            const Pending next = pending.back();
            pending.pop_back();
            // An array that contains itself is pushed at depths 1, 2, 3 and so on, and is refused
            // at 513.
            if (next.depth > maxDepth)
                return fail("nesting too deep");
            const std::optional<Object> current = object(next.index);
            if (!current || !expand(*current))
                return false;
            const unsigned char kind = current->marker >> 4;
            if (kind != ArrayObject && kind != DictionaryObject)
                continue;
            const uint64_t entries = kind == DictionaryObject ? 2 * current->count : current->count;
            // Tested before any entry is pushed, so the stack cannot outgrow the object limit
            // either.
            if (entries > maxBinaryObjects - nodes)
                return fail("too many objects");
            nodes += entries;
            // All key references come first: with 3 entries, references 0 to 2 are keys and 3 to 5
            // are values.
            const uint64_t keys = kind == DictionaryObject ? current->count : 0; // before the values
            for (uint64_t i = 0; i < entries; ++i) {
                const std::optional<uint64_t> ref = reference(current->payload + static_cast<size_t>(i) * _refSize);
                if (!ref)
                    return false;
                if (i < keys) {
                    // Keys are checked on the spot and not pushed, since a valid key is a string
                    // with nothing beneath it. They still count as nodes.
                    if (!checkKey(*ref))
                        return false;
                } else {
                    pending.push_back({*ref, next.depth + 1});
                }
            }
        }
        return true;
    }
};

} // namespace

bool checkBinary(std::string_view bytes, std::string* error)
{
    // A fresh checker for each call, so the totals and the record of checked keys start empty.
    return BinaryCheck(bytes).run(error);
}

} // namespace Platform::PropertyListCodecs
