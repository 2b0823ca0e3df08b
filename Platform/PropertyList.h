#pragma once
// Property lists: XML or binary in, XML out.

#include "Platform/Value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace Platform {

// Parses an XML or binary property list. Nothing on malformed input (`error` says why). A binary list is
// checked before libplist reads it: bounded nesting and object count, dictionary keys free of NUL.
std::optional<Value> parsePropertyList(std::string_view bytes, std::string* error = nullptr);
// `file` may name a resource compiled into the program (":/strings/Localizable.plist").
std::optional<Value> readPropertyList(const std::filesystem::path& file, std::string* error = nullptr);

// The XML form only, for the files this program writes itself (user defaults, package files, its own
// resources): anything else in their place was not written by us.
std::optional<Value> parseXMLPropertyList(std::string_view bytes, std::string* error = nullptr);
std::optional<Value> readXMLPropertyList(const std::filesystem::path& file, std::string* error = nullptr);

// The XML form. Nothing when the value cannot be written: an absent value anywhere in it, or a string
// with characters XML cannot carry (a file nobody could read back is worse than no file).
std::optional<std::string> propertyListXML(const Value& value, std::string* error = nullptr);
// Writes the XML form atomically (see writeFileAtomically).
bool writePropertyList(const std::filesystem::path& file, const Value& value, mode_t mode = 0644,
                       std::string* error = nullptr);

} // namespace Platform
