#pragma once
// The two property-list codecs behind PropertyList.h.

#include "Platform/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Platform::PropertyListCodecs {

// Deeper nesting than this is refused, in either form, rather than risk the stack on hostile input.
inline constexpr int maxDepth = 512;
// Objects of a binary list once shared references are counted each time (libplist copies them): far
// beyond any list this program reads.
inline constexpr uint64_t maxBinaryObjects = uint64_t(1) << 18;
// Bytes of strings, data and numbers of a binary list once shared references are counted each time: a few
// kilobytes referenced thousands of times would otherwise become gigabytes.
inline constexpr uint64_t maxBinaryExpandedBytes = uint64_t(1) << 25;

bool isBinary(std::string_view bytes);
// Whether libplist can be handed the bytes safely: a well-formed object table within the bounds above (depth,
// objects and bytes once expanded),
// dictionary keys strings free of NUL. parseBinary checks first; `error` says why not.
bool checkBinary(std::string_view bytes, std::string* error);
std::optional<Value> parseBinary(std::string_view bytes, std::string* error);
std::optional<Value> parseXML(std::string_view bytes, std::string* error);
std::optional<std::string> writeXML(const Value& value, std::string* error);

} // namespace Platform::PropertyListCodecs
