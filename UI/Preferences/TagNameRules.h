#pragma once
// What the Tags pane takes as a tag's name, apart from its being free: a tag's name becomes a folder's name and a
// file tag, so a path separator, the dot entries and a leading comma (the tag field's separator) are refused.

#include <QtCore/QString>

namespace TagNameRules {

// Names of 251 characters or more are refused.
inline constexpr qsizetype maximumLength = 250;

bool isAcceptable(const QString& name);

} // namespace TagNameRules
