#pragma once
// Readable failure messages for property-list values: their XML form.

#include "Platform/PropertyList.h"
#include "Platform/Value.h"

#include <ostream>

namespace Platform {

inline void PrintTo(const Value& value, std::ostream* out)
{
    if (value.isAbsent()) {
        *out << "(absent)";
        return;
    }
    *out << propertyListXML(value).value_or("(not printable)");
}

} // namespace Platform
