#pragma once
// Binary property lists built object by object, for files no property-list writer would produce: keys
// holding NUL, nesting thousands deep, shared references, reference cycles, counts and offsets that lie.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TestSupport {

class CraftedPropertyList {
public:
    // Appends one encoded object (see the builders below) and answers its index.
    uint64_t add(std::string object);
    // The file: header, the objects in the order added, the offset table and the trailer, which names `top`
    // and claims `claimedCount` objects (the real number when 0). References and offsets take 4 and 8 bytes.
    std::string bytes(uint64_t top = 0, uint64_t claimedCount = 0) const;

    static std::string boolean(bool value);
    static std::string integer(int64_t value);
    // A count claim larger than the bytes that follow it is the caller's to make.
    static std::string ascii(std::string_view text, uint64_t claimedLength = UINT64_MAX);
    static std::string utf16(std::u16string_view text);
    static std::string array(const std::vector<uint64_t>& references);
    static std::string dictionary(const std::vector<uint64_t>& keys, const std::vector<uint64_t>& values);

private:
    std::vector<std::string> _objects;
};

} // namespace TestSupport
