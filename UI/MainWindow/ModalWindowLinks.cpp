#include "UI/MainWindow/ModalWindowLinks.h"

#include "UI/Controls/KavoCustomWindow.h"

#include <utility>

ModalWindowLinks::ModalWindowLinks(std::function<KavoCustomWindow*()> mainWindow,
                                   std::function<KavoCustomWindow*()> dialogWindow)
    : _mainWindow(std::move(mainWindow)), _dialogWindow(std::move(dialogWindow))
{
}

void ModalWindowLinks::setModalWnd()
{
    KavoCustomWindow* main = _mainWindow();
    KavoCustomWindow* dialog = _dialogWindow();
    if (!main || !dialog)
        return;
    main->setModalWnd(dialog);
    dialog->setMainWnd(main);
}

void ModalWindowLinks::releaseModalWnd()
{
    if (KavoCustomWindow* main = _mainWindow())
        main->setModalWnd(nullptr);
}

void ModalWindowLinks::orderFrontModalWnd()
{
    KavoCustomWindow* main = _mainWindow();
    if (KavoCustomWindow* modal = main ? main->modalWnd() : nullptr)
        modal->makeKeyAndOrderFront();
}
