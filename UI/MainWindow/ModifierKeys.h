#pragma once
// The keyboard's modifier keys as the window system holds them now. Main thread only.

#include "App/Seams/KeyboardSide.h"

class ModifierKeys : public KeyboardSide {
public:
    // Option is the Alt key here.
    bool isOptionKeyHeld() const override;
};
