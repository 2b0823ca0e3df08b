#pragma once
// What the Tags pane takes as a tag's name, apart from its being free: a tag's name becomes a folder's name and a
// file tag, so a path separator, the dot entries, a leading comma (the tag field's separator), a name of blanks
// and control characters are refused.

#include <QtCore/QString>

namespace TagNameRules {

// Names of 251 characters or more are refused.
inline constexpr qsizetype maximumLength = 250;

bool isAcceptable(const QString& name);

// What no tag may be called, told to the user: nothing but blanks, or a control character (a line break, a tab,
// NUL) anywhere, which no folder or file tag can carry.
enum class Fault { none, blank, controlCharacter };
Fault faultOf(const QString& name);

} // namespace TagNameRules
