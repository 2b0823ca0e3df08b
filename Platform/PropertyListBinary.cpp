// The binary property-list form, read through libplist.
#include "Platform/PropertyListCodecs.h"

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace Platform::PropertyListCodecs {

namespace {

// 2001-01-01T00:00:00Z, the origin of property-list dates, in Unix milliseconds.
constexpr int64_t referenceDateMs = 978307200000LL;

// Freeing the root frees its whole tree, so only the root is held this way; the nodes `convert`
// visits are borrowed from it.
struct PlistFree {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// libplist 2.2 hands every integer out as 64 raw bits. Its XML form, though, prints integers that were
// stored as unsigned 128-bit (those above INT64_MAX) without a sign: that tells the two apart.
bool storedUnsigned(plist_t node)
{
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    if (!xml)
        return false;
    // The node is a lone integer, so the first tag is its own. The bits 0x8000000000000000 print
    // as 9223372036854775808 when stored unsigned and as -9223372036854775808 when stored signed.
    const char* open = std::strstr(xml, "<integer>");
    const bool result = open && open[std::strlen("<integer>")] != '-';
    plist_to_xml_free(xml);
    return result;
}

// Copies the tree into a Value by recursion, so nothing returned points into libplist's memory.
// The root is depth 0 and depth 512 is still taken. A failure at any level discards everything
// built so far.
std::optional<Value> convert(plist_t node, int depth, std::string* error)
{
    auto fail = [&](const char* why) -> std::optional<Value> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (depth > maxDepth)
        return fail("nesting too deep");
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        // Only values with the top bit set are ambiguous, so the costly XML print is kept for
        // those. A stored -1 arrives as all ones, prints with a sign and becomes -1 again through
        // the cast below.
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) && storedUnsigned(node))
            return Value(u);
        return Value(static_cast<int64_t>(u));
    }
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        return Value(u);
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        // The length is passed along so that a NUL inside the text survives; a null pointer gives
        // an empty string.
        return Value(std::string(s ? s : "", s ? length : 0));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const auto* p = reinterpret_cast<const uint8_t*>(plist_get_data_ptr(node, &length));
        return Value(Data(p, p + (p ? length : 0)));
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Seconds count from 2001, and anything finer than a millisecond is dropped: sec 1 and
        // usec 500900 give 978307201500.
        return Value(Date(std::chrono::milliseconds(referenceDateMs + int64_t(sec) * 1000 + usec / 1000)));
    }
    case PLIST_ARRAY: {
        Array a;
        a.reserve(plist_array_get_size(node));
        // By iterator: libplist finds the n-th item of a list it has read by walking to it.
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        // The iterator is the caller's to free; the guard also covers the early return when a
        // child fails.
        std::unique_ptr<void, decltype(&std::free)> iterGuard(it, &std::free);
        for (;;) {
            plist_t child = nullptr;
            plist_array_next_item(node, it, &child);
            if (!child)
                break;
            std::optional<Value> item = convert(child, depth + 1, error);
            if (!item)
                return std::nullopt;
            a.push_back(std::move(*item));
        }
        return Value(std::move(a));
    }
    case PLIST_DICT: {
        Dictionary d;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        std::unique_ptr<void, decltype(&std::free)> iterGuard(it, &std::free);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (!item) {
                std::free(key);
                break;
            }
            std::string k = key ? key : "";
            // The key is a copy handed to us. It is released before the recursion, so a failing
            // value cannot leak it.
            std::free(key);
            std::optional<Value> v = convert(item, depth + 1, error);
            if (!v)
                return std::nullopt;
            // When a key occurs twice, the later value wins.
            d.insert_or_assign(std::move(k), std::move(*v));
        }
        return Value(std::move(d));
    }
    default:
        return fail("unsupported node in a binary property list");
    }
}

} // namespace

bool isBinary(std::string_view bytes)
{
    // The two bytes after "bplist" are the version and are not looked at here, so an unsupported
    // version is refused by `checkBinary` rather than tried as XML.
    return bytes.size() >= 8 && bytes.substr(0, 6) == "bplist";
}

std::optional<Value> parseBinary(std::string_view bytes, std::string* error)
{
    // libplist takes a 32-bit length; without this test the cast below would cut a larger size
    // down.
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
        if (error)
            *error = "binary property list too large";
        return std::nullopt;
    }
    if (!checkBinary(bytes, error))
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    PlistPtr guard(root);
    if (!root) {
        if (error)
            *error = "malformed binary property list";
        return std::nullopt;
    }
    return convert(root, 0, error);
}

} // namespace Platform::PropertyListCodecs
