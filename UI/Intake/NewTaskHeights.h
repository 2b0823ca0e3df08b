#pragma once
// The new-download dialog's window heights: the credential table takes 85 px below the fields.

#include <optional>

namespace NewTaskHeights {

inline constexpr int atLoad = 395;

// The URL layout: a window outside 340..385 goes to 470 (box on) or 385; inside it keeps its height.
std::optional<int> forUrlLayout(int height, bool boxOn);
// The edit layout: 480 with the table shown, 395 without.
int forEdit(bool boxOn);
// The box turned on at most 400 high grows by 85; turned off above 400 it shrinks by 85.
int forBox(int height, bool boxOn);

} // namespace NewTaskHeights
