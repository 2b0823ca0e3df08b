/*
 * Turns Return into a button click, taking the focus from the window itself, which remembers it
 * even while inactive.
 */
#include "UI/Controls/ReturnKey.h"

#include <QtWidgets/QPushButton>

namespace ReturnKey {

void press(const QWidget& window, QPushButton& defaultButton)
{
    auto* focused = qobject_cast<QPushButton*>(window.focusWidget());
    QPushButton& pressed = focused ? *focused : defaultButton;
    if (pressed.isVisible() && pressed.isEnabled())
        pressed.click();
}

} // namespace ReturnKey
