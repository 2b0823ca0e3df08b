#pragma once
// The main window's modal child: the new-download dialog's window while it is open. Until windows are given
// nothing is linked.

// Main thread only.
class ModalWindowSide {
public:
    virtual ~ModalWindowSide() = default;

    // The dialog's window becomes the main window's modal child.
    virtual void setModalWnd() {}
    // The main window loses its modal child.
    virtual void releaseModalWnd() {}
    // The main window's modal child, when it has one, comes to the front.
    virtual void orderFrontModalWnd() {}
};
