#pragma once
// Stored conditions the rule editor's controls cannot show as they stand: a field not in the list, a compare
// type its field's type does not offer ("matches"), an enum key or sub-value not offered, or a value of the
// wrong kind or missing. Shown through the controls they would come back changed, so they are shown as text.

#include "Platform/Value.h"

#include <QtCore/QString>

namespace StoredRows {

// Whether the controls of a row show the stored row and read it back unchanged.
bool fitsControls(const Platform::Value& row, const Platform::Array& options);

// The value as one line of text: "5 TB", "video / mp4", "a, b", a date and time.
QString describeValue(const Platform::Value& value);

} // namespace StoredRows
