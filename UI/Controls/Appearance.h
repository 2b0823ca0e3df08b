#pragma once
// Light or dark: read from the lightness of the application palette's window colour, so it follows every
// palette change (the desktop's theme, or a palette a test installs). Main thread only.

#include <QtGui/QColor>
#include <QtGui/QPalette>

namespace Appearance {

bool isDark();

// Palettes of our own for the two looks, for the program's start-up option and for tests.
QPalette lightPalette();
QPalette darkPalette();

// The text colour that AppKit calls secondary: the window text at half strength.
QColor secondaryLabelColor();

} // namespace Appearance
