#pragma once
// The application's own colours, used in place of the desktop's.

#include <QtGui/QColor>

namespace ColorWithWindowsValues {

// Window background of the dark look (what an asset catalogue would hold as "WindowBackground").
inline const QColor WindowBackground = QColor(40, 42, 46);

// (233, 236, 240) in the light look; WindowBackground in the dark one.
QColor windowBackgroundColor();
// Black at half strength; white at half strength in the dark look.
QColor lblColor();

} // namespace ColorWithWindowsValues
