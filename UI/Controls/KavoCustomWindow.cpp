/*
 * A frameless window supplies its own bars, moving, resizing and standard actions. Modality rests
 * on two separate links: the owner's _modalWnd blocks its input and activation, and the child's
 * _mainWnd lets the child clear that block when it closes or is destroyed. An application-wide
 * event filter does the input blocking, while event() hands activation to the child. Links are
 * QPointers, so a destroyed window reads as null, and _ownedWindows lets a dying owner detach its
 * children.
 */
#include "UI/Controls/KavoCustomWindow.h"

#include "UI/Controls/KavoBottomBarView.h"
#include "UI/Controls/KavoTitleBarView.h"
#include "UI/Controls/TitleBarButton.h"
#include "UI/Controls/WindowsMenu.h"

#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

namespace {

// Drops the input of every custom window that has a modal child; a press brings the child forward instead.
class ModalLinkFilter : public QObject {
public:
    // The static local makes one filter for the whole application, however often this is called.
    // It stays installed and lets events pass for windows without a modal child.
    static void install()
    {
        static ModalLinkFilter* filter = [] {
            auto* f = new ModalLinkFilter;
            qApp->installEventFilter(f);
            return f;
        }();
        (void)filter;
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType() || !isInput(event->type()))
            return false;
        // The check goes by top-level window, so buttons and fields inside a blocked owner are
        // blocked as well. The modal child is a window of its own and keeps its input, unless it
        // has a modal child too.
        auto* window = qobject_cast<KavoCustomWindow*>(static_cast<QWidget*>(watched)->window());
        if (!window || !window->modalWnd())
            return false;
        if (event->type() == QEvent::MouseButtonPress) {
            const auto button = static_cast<QMouseEvent*>(event)->button();
            if (button == Qt::LeftButton || button == Qt::RightButton)
                window->modalWnd()->makeKeyAndOrderFront();
        }
        // An accepted override keeps a shortcut of the owner from firing.
        event->accept();
        // Returning true ends delivery, so the watched widget never sees the event.
        return true;
    }

private:
    static bool isInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

KavoCustomWindow::KavoCustomWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, move events would come only while a button is held, and the resize cursors
    // would not appear on hovering.
    setMouseTracking(true);
}

KavoCustomWindow::~KavoCustomWindow()
{
    // The owner must be released first, or it would go on naming this window as its modal child
    // while the rest is torn down. Children already destroyed are null in the list and are
    // skipped.
    unlinkFromOwner();
    for (const QPointer<KavoCustomWindow>& owned : std::as_const(_ownedWindows))
        if (owned && owned->_mainWnd == this)
            owned->_mainWnd = nullptr;
}

void KavoCustomWindow::createTitleBar(int height)
{
    auto* bar = new KavoTitleBarView(this);
    bar->setGeometry(0, 0, width(), height);
    bar->createButtonsWithGroudId(objectName());
    bar->show();
    bar->raise();
    _titleBars.append(bar);
    // With several bars, the latest one becomes the title bar that the accessors and
    // validateAction use; the earlier ones stay in _titleBars and are still resized and updated.
    _titleBarView = bar;
    bar->updateButtons();
}

void KavoCustomWindow::createBottomBar(int height)
{
    _bottomBarView = new KavoBottomBarView(this);
    _bottomBarView->setGeometry(0, this->height() - height, width(), height);
    _bottomBarView->show();
}

void KavoCustomWindow::repositionTitleBar()
{
    // Bars keep their own height and take only the new width; the bottom bar also moves to the new
    // lower edge.
    for (KavoTitleBarView* bar : _titleBars)
        bar->setGeometry(0, 0, width(), bar->height());
    if (_bottomBarView)
        _bottomBarView->setGeometry(0, height() - _bottomBarView->height(), width(), _bottomBarView->height());
}

void KavoCustomWindow::setModalWnd(KavoCustomWindow* child)
{
    _modalWnd = child;
    if (child)
        ModalLinkFilter::install();
}

void KavoCustomWindow::setMainWnd(KavoCustomWindow* owner)
{
    // A window is listed with one owner at a time, so it leaves the old owner's list before
    // joining the new one. Setting the same owner again therefore makes no duplicate.
    if (_mainWnd)
        _mainWnd->_ownedWindows.removeAll(this);
    _mainWnd = owner;
    if (!owner)
        return;
    // Entries of destroyed windows have turned null and are dropped here, so the list does not
    // grow with each dialog opened.
    owner->_ownedWindows.removeAll(nullptr);
    owner->_ownedWindows.append(this);
    winId(); // both need their platform windows to be linked
    owner->winId();
    windowHandle()->setTransientParent(owner->windowHandle());
}

void KavoCustomWindow::makeKeyAndOrderFront()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    if (canBecomeKeyWindow())
        activateWindow();
    // The call runs down the chain of modal children. If A has child B and B has child C, they are
    // raised in the order A, B, C, and only C is activated, since A and B cannot become key.
    if (_modalWnd)
        _modalWnd->makeKeyAndOrderFront();
    if (!_excludedFromWindowsMenu)
        WindowsMenu::addWindowsItem(this, windowTitle());
}

void KavoCustomWindow::performClose(QObject*)
{
    // Applies to a window in the middle of a chain: B, owned by A and with its own modal child C,
    // stays open. A window with only an owner or only a child closes.
    if (_mainWnd && _modalWnd)
        return;
    close();
}

void KavoCustomWindow::performMiniaturize(QObject*)
{
    showMinimized();
}

void KavoCustomWindow::performZoom(QObject*)
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

bool KavoCustomWindow::respondsToAction(StandardAction action) const
{
    return action == StandardAction::performClose || action == StandardAction::performMiniaturize ||
           action == StandardAction::performZoom;
}

void KavoCustomWindow::performAction(StandardAction action, QObject* sender)
{
    switch (action) {
    case StandardAction::performClose:
        performClose(sender);
        break;
    case StandardAction::performMiniaturize:
        performMiniaturize(sender);
        break;
    case StandardAction::performZoom:
        performZoom(sender);
        break;
    default:
        break;
    }
}

bool KavoCustomWindow::validateAction(StandardAction action) const
{
    // Without a title bar or a minimise button there is nothing to follow, and the action counts
    // as enabled.
    if (action == StandardAction::performMiniaturize && _titleBarView && _titleBarView->btnMinimize())
        return _titleBarView->btnMinimize()->isEnabled();
    return true;
}

void KavoCustomWindow::unlinkFromOwner()
{
    // Only the owner's link to this window: another child's link is not ours to clear.
    if (_mainWnd && _mainWnd->modalWnd() == this)
        _mainWnd->setModalWnd(nullptr);
}

// In a window 400 wide, x from 0 to 4 is the left edge and 395 to 399 the right one. A corner
// gives two edges together. A maximized or full-screen window has none.
Qt::Edges KavoCustomWindow::edgesAt(QPoint pos) const
{
    Qt::Edges edges;
    if (isMaximized() || isFullScreen())
        return edges;
    if (pos.x() < resizeZone)
        edges |= Qt::LeftEdge;
    if (pos.x() >= width() - resizeZone)
        edges |= Qt::RightEdge;
    if (pos.y() < resizeZone)
        edges |= Qt::TopEdge;
    if (pos.y() >= height() - resizeZone)
        edges |= Qt::BottomEdge;
    return edges;
}

bool KavoCustomWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        // The child is also the timer's context object, so the call is dropped if the child is
        // destroyed before the timer fires.
        if (_modalWnd) // refuse: the child takes the activation, once this turn of the loop is done
            QTimer::singleShot(0, _modalWnd, [child = _modalWnd] { child->makeKeyAndOrderFront(); });
        [[fallthrough]];
    case QEvent::WindowDeactivate:
        // Reached on activation too, through the fallthrough, so the title bar buttons are updated
        // both ways.
        for (KavoTitleBarView* bar : _titleBars)
            bar->updateButtons();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void KavoCustomWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    repositionTitleBar();
}

void KavoCustomWindow::closeEvent(QCloseEvent* event)
{
    // The owner takes input again from here on. Only its link is cleared; _mainWnd stays set, so
    // showing this window again is not modal until the owner's link is set anew.
    unlinkFromOwner();
    QWidget::closeEvent(event);
}

void KavoCustomWindow::mousePressEvent(QMouseEvent* event)
{
    QWindow* handle = windowHandle();
    // Resizing and moving are handed to the platform window, so without one, or for another
    // button, the press gets the default handling.
    if (event->button() != Qt::LeftButton || !handle) {
        QWidget::mousePressEvent(event);
        return;
    }
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    if (edges)
        handle->startSystemResize(edges);
    else
        handle->startSystemMove();
    event->accept();
}

void KavoCustomWindow::mouseMoveEvent(QMouseEvent* event)
{
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    // Opposite corners share a diagonal cursor. Corners must be tested before single edges,
    // because a corner also contains a left or right edge and would get the horizontal cursor.
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        setCursor(Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges)
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}
