#pragma once
// Where what is made before the main window finds it: the alerts that do not block, the folder chooser, the
// modal links and the dialogs ask the slot at each call. The main window's controller puts its window in when it
// builds it and takes it out before the window goes; the slot owns nothing. Main thread only.

class KavoMainWindow;

class MainWindowSlot {
public:
    // Null before launch made the window and once its controller is gone.
    KavoMainWindow* window() const { return _window; }
    void setWindow(KavoMainWindow* window) { _window = window; }

private:
    KavoMainWindow* _window = nullptr;
};
