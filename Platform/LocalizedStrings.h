#pragma once
// Our English strings tables: XML property-list dictionaries of key -> text, compiled into the program
// as the resources ":/strings/<table>.plist".

#include <filesystem>
#include <string>
#include <string_view>

namespace Platform {

inline constexpr std::string_view defaultStringsTable = "Localizable";

// The table's text for the key. A key the table lacks answers `value` when that is not empty, else the
// key itself. An empty table name means the default table. From any thread.
std::string localizedStringForKey(std::string_view key, std::string_view value = {},
                                  std::string_view table = {});

// Loads (or replaces) a table from a property-list file instead of the resources. False when the file
// is no dictionary; the table is then left as it was.
bool loadStringsTable(std::string_view table, const std::filesystem::path& file);

} // namespace Platform
