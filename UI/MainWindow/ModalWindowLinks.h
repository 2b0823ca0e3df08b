#pragma once
// The links between the main window and the new-download dialog's window, found at the time by `dialogWindow`
// while the dialog is open (null otherwise). Main thread only.

#include "App/Seams/ModalWindowSide.h"

#include <functional>

class KavoCustomWindow;

class ModalWindowLinks : public ModalWindowSide {
public:
    ModalWindowLinks(KavoCustomWindow& mainWindow, std::function<KavoCustomWindow*()> dialogWindow);

    // Both links, the main window's to its modal child and the dialog's to its main window.
    void setModalWnd() override;
    void releaseModalWnd() override;
    void orderFrontModalWnd() override;

private:
    KavoCustomWindow& _mainWindow;
    std::function<KavoCustomWindow*()> _dialogWindow;
};
