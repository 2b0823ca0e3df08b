#pragma once
// The keyboard's modifier keys as the application reads them. Until one is given no key is held.

// Main thread only.
class KeyboardSide {
public:
    virtual ~KeyboardSide() = default;

    // Whether the Option (Alt) key is held in the current event.
    virtual bool isOptionKeyHeld() const { return false; }
};
