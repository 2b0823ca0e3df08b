#pragma once
// Return in a window that shows a default button, as a dialog answers it: a push button holding the focus is the
// one pressed, else the default button; neither while it is hidden or off. Main thread only.

class QPushButton;
class QWidget;

namespace ReturnKey {

void press(const QWidget& window, QPushButton& defaultButton);

} // namespace ReturnKey
