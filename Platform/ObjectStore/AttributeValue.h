#pragma once
// How attribute values are checked, and how they travel to and from SQLite columns.

#include <optional>
#include <sqlite3.h>

#include "Platform/ObjectStore/ObjectModel.h"
#include "Platform/Value.h"

namespace Platform::AttributeValue {

// The value in the form the attribute keeps it; none when the attribute's type cannot hold it.
std::optional<Value> normalized(AttributeType type, const Value& value);

// The declared column type, which gives the column its SQLite affinity.
const char* columnType(AttributeType type);

// Binds a normalized value (absent binds NULL).
int bind(sqlite3_stmt* statement, int index, const Value& value);

// Reads a column; a stored value the attribute cannot hold reads as absent.
Value column(sqlite3_stmt* statement, int index, AttributeType type);

} // namespace Platform::AttributeValue
