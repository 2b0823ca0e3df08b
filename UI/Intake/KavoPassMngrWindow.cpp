/*
 * Wraps a keychain controller in a window with a custom title bar and adds placement, closing and
 * key handling around it. The constructor builds the bar and layout, and windowDidLoad later
 * places the finished window. Closing branches on the controller's select mode, which tells the
 * picker from the window opened by the menu.
 */
#include "UI/Intake/KavoPassMngrWindow.h"

#include "UI/Controls/BackgroundViews.h"
#include "UI/Controls/FrameAutosave.h"
#include "UI/Controls/KavoTitleBarView.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/TitleBarButton.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QVBoxLayout>

KavoPassMngrWindow::KavoPassMngrWindow(KavoKeychainController::Seams seams, QWidget* parent)
    : KavoCustomWindow(parent), _keyChainController(new KavoKeychainController(std::move(seams)))
{
    setObjectName(FrameAutosave::KavoPassMngrWindow);
    setWindowTitle(Localized::text("remstr3"));
    resize(520, 380);
    setMinimumSize(420, 260);
    // The lines below reach through titleBarView(), so the bar is created first; the layout's top
    // margin of the same height keeps the content out from under it.
    createTitleBar(titleBarHeight);
    titleBarView()->btnZoom()->setEnabled(false);
    titleBarView()->btnMinimize()->setEnabled(false);
    titleBarView()->updateButtons();
    titleBarView()->setTitleValue(Localized::text("remstr3"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, titleBarHeight, 0, 0);
    auto* background = new KavoMainView;
    auto* content = new QVBoxLayout(background);
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(_keyChainController);
    layout->addWidget(background);
    repositionTitleBar();
}

void KavoPassMngrWindow::windowDidLoad()
{
    if (FrameAutosave::restoreFrame(this, FrameAutosave::KavoPassMngrWindow))
        return;
    if (QScreen* screen = this->screen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        setGeometry(frame);
    }
}

void KavoPassMngrWindow::closeEvent(QCloseEvent* event)
{
    // Read once before the base class handles the close, as it decides both whether the frame is
    // saved beforehand and who is told afterwards.
    const bool selectMode = _keyChainController->selectMode();
    if (!selectMode)
        FrameAutosave::saveFrame(this, FrameAutosave::KavoPassMngrWindow);
    KavoCustomWindow::closeEvent(event);
    if (selectMode)
        setMainWnd(nullptr);
    else if (_closeHandler)
        _closeHandler();
}

void KavoPassMngrWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        return _keyChainController->cancel();
    KavoCustomWindow::keyPressEvent(event);
}
