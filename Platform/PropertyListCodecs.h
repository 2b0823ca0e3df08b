#pragma once
// The two property-list codecs behind PropertyList.h.

#include "Platform/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace Platform::PropertyListCodecs {

bool isBinary(std::string_view bytes);
std::optional<Value> parseBinary(std::string_view bytes, std::string* error);
std::optional<Value> parseXML(std::string_view bytes, std::string* error);
std::optional<std::string> writeXML(const Value& value, std::string* error);

} // namespace Platform::PropertyListCodecs
