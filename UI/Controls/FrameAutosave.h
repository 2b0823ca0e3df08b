#pragma once
// Window frames kept in the user defaults under the window's autosave name, as text "x y width height".
// Main thread only.

#include <QtCore/QString>

class QWidget;

namespace FrameAutosave {

inline constexpr const char* KavoMainWindow = "KavoMainWindow";
inline constexpr const char* KavoCompactWindow = "KavoCompactWindow";
inline constexpr const char* KavoPrefsWindow = "KavoPrefsWindow";
inline constexpr const char* KavoPassMngrWindow = "KavoPassMngrWindow";
inline constexpr const char* KavoNewTaskWindow = "KavoNewTaskWindow";

// Stores the window's current frame.
void saveFrame(const QWidget* window, const char* name);
// Gives the window its stored frame, pulled onto a screen when it lies off every screen. False (and the
// window unchanged) when nothing usable is stored.
bool restoreFrame(QWidget* window, const char* name);
// Restores now, then stores the frame after every move and resize of the window.
void setFrameAutosaveName(QWidget* window, const char* name);

} // namespace FrameAutosave
