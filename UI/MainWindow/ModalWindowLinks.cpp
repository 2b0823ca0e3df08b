/*
 * Ties the main window to the open dialog's window and unties it, asking the finder at each link
 * since the dialog comes and goes.
 */
#include "UI/MainWindow/ModalWindowLinks.h"

#include "UI/Controls/KavoCustomWindow.h"

#include <utility>

ModalWindowLinks::ModalWindowLinks(KavoCustomWindow& mainWindow, std::function<KavoCustomWindow*()> dialogWindow)
    : _mainWindow(mainWindow), _dialogWindow(std::move(dialogWindow))
{
}

void ModalWindowLinks::setModalWnd()
{
    KavoCustomWindow* dialog = _dialogWindow();
    if (!dialog)
        return;
    _mainWindow.setModalWnd(dialog);
    dialog->setMainWnd(&_mainWindow);
}

void ModalWindowLinks::releaseModalWnd()
{
    // Needs no dialog: only the main window's side is cleared, so it also works once the dialog is
    // gone.
    _mainWindow.setModalWnd(nullptr);
}

void ModalWindowLinks::orderFrontModalWnd()
{
    if (KavoCustomWindow* modal = _mainWindow.modalWnd())
        modal->makeKeyAndOrderFront();
}
