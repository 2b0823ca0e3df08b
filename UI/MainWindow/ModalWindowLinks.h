#pragma once
// The links between the main window and the new-download dialog's window, each found at the time: `mainWindow`
// answers the main window (null before launch made it), `dialogWindow` the dialog's window while the dialog is
// open, else null. Main thread only.

#include "App/Seams/ModalWindowSide.h"

#include <functional>

class KavoCustomWindow;

class ModalWindowLinks : public ModalWindowSide {
public:
    ModalWindowLinks(std::function<KavoCustomWindow*()> mainWindow, std::function<KavoCustomWindow*()> dialogWindow);

    // Both links, the main window's to its modal child and the dialog's to its main window.
    void setModalWnd() override;
    void releaseModalWnd() override;
    void orderFrontModalWnd() override;

private:
    std::function<KavoCustomWindow*()> _mainWindow;
    std::function<KavoCustomWindow*()> _dialogWindow;
};
