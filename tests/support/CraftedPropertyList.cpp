/*
 * Encodes single objects in the binary property list format and joins them into a file without
 * checking that they make sense together. The static builders return encoded bytes, add() stores
 * them and answers an index, and arrays and dictionaries name other objects by such indexes. An
 * index is just a number here, so a container may refer to itself or to an object added later,
 * which is how cycles are made.
 */
#include "support/CraftedPropertyList.h"

namespace TestSupport {

namespace {

constexpr unsigned referenceSize = 4;
constexpr unsigned offsetSize = 8;

// Writes the highest byte first: 0x0102 in two bytes gives 01 02. Bytes of the value above `size`
// are dropped.
void appendNumber(std::string& out, uint64_t value, unsigned size)
{
    for (unsigned i = size; i-- > 0;)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A marker with its count: in the low nibble when it fits, else as a following 8-byte integer.
std::string marker(unsigned kind, uint64_t count)
{
    // A low nibble of 15 announces the longer form, so 14 is the largest short count: kind 5 gives
    // 5E for 14, but 5F 13 and eight count bytes for 15.
    std::string out;
    if (count < 15) {
        out += static_cast<char>((kind << 4) | count);
        return out;
    }
    out += static_cast<char>((kind << 4) | 0x0F);
    out += static_cast<char>(0x13);
    appendNumber(out, count, 8);
    return out;
}

} // namespace

uint64_t CraftedPropertyList::add(std::string object)
{
    _objects.push_back(std::move(object));
    return _objects.size() - 1;
}

std::string CraftedPropertyList::bytes(uint64_t top, uint64_t claimedCount) const
{
    std::string out = "bplist00";
    std::vector<uint64_t> offsets;
    for (const std::string& object : _objects) {
        // Taken before the object is appended, so the first offset is 8, just past the header.
        offsets.push_back(out.size());
        out += object;
    }
    const uint64_t table = out.size();
    for (uint64_t offset : offsets)
        appendNumber(out, offset, offsetSize);
    // Padding that brings the trailer to its fixed 32 bytes: 6 + 1 + 1 + 8 + 8 + 8.
    out.append(6, '\0');
    out += static_cast<char>(offsetSize);
    out += static_cast<char>(referenceSize);
    appendNumber(out, claimedCount ? claimedCount : _objects.size(), 8);
    appendNumber(out, top, 8);
    appendNumber(out, table, 8);
    return out;
}

std::string CraftedPropertyList::boolean(bool value)
{
    return std::string(1, value ? '\x09' : '\x08');
}

std::string CraftedPropertyList::integer(int64_t value)
{
    std::string out(1, '\x13');
    appendNumber(out, static_cast<uint64_t>(value), 8);
    return out;
}

std::string CraftedPropertyList::ascii(std::string_view text, uint64_t claimedLength)
{
    return marker(0x5, claimedLength == UINT64_MAX ? text.size() : claimedLength) + std::string(text);
}

std::string CraftedPropertyList::utf16(std::u16string_view text)
{
    // The count is in 16-bit units, not bytes or characters; a surrogate pair counts as two.
    std::string out = marker(0x6, text.size());
    for (char16_t unit : text)
        appendNumber(out, unit, 2);
    return out;
}

std::string CraftedPropertyList::array(const std::vector<uint64_t>& references)
{
    std::string out = marker(0xA, references.size());
    for (uint64_t reference : references)
        appendNumber(out, reference, referenceSize);
    return out;
}

std::string CraftedPropertyList::dictionary(const std::vector<uint64_t>& keys, const std::vector<uint64_t>& values)
{
    // The count comes from the keys alone; a values list of another length is written as given.
    std::string out = marker(0xD, keys.size());
    for (uint64_t key : keys)
        appendNumber(out, key, referenceSize);
    for (uint64_t value : values)
        appendNumber(out, value, referenceSize);
    return out;
}

} // namespace TestSupport
