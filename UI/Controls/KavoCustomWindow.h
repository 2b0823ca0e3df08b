#pragma once
// A window without the desktop's frame that draws its own title bar (and optionally a bottom bar). It is
// moved by dragging its background and resized from a thin zone along its edges.
//
// A custom window can be made modal to another by the links the opener sets: owner.modalWnd = child and
// child.mainWnd = owner. While its modal child is linked, the owner refuses to become the active window,
// drops the input it is given and, when pressed, brings the child to the front instead. Closing the child
// unlinks it from the owner. Main thread only.

#include "UI/Controls/ActionRouter.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class KavoBottomBarView;
class KavoTitleBarView;

class KavoCustomWindow : public QWidget, public ActionResponder {
    Q_OBJECT
public:
    static constexpr int defaultTitleBarHeight = 37;
    static constexpr int resizeZone = 5;

    explicit KavoCustomWindow(QWidget* parent = nullptr);
    ~KavoCustomWindow() override;

    void createTitleBar() { createTitleBar(defaultTitleBarHeight); }
    // Each call adds another bar across the top; it follows the window's width.
    void createTitleBar(int height);
    // A bar across the bottom.
    void createBottomBar(int height);
    void repositionTitleBar();

    KavoTitleBarView* titleBarView() const { return _titleBarView; }
    KavoBottomBarView* bottomBarView() const { return _bottomBarView; }

    KavoCustomWindow* modalWnd() const { return _modalWnd; }
    KavoCustomWindow* mainWnd() const { return _mainWnd; }
    void setModalWnd(KavoCustomWindow* child);
    // The window stays above its owner (transient for it) while linked.
    void setMainWnd(KavoCustomWindow* owner);

    bool canBecomeKeyWindow() const { return !_modalWnd; }
    bool canBecomeMainWindow() const { return !_modalWnd; }

    // Shows, raises and activates the window (its modal child ends on top and active) and lists it in the
    // Windows menu unless it is excluded.
    void makeKeyAndOrderFront();
    void setExcludedFromWindowsMenu(bool excluded) { _excludedFromWindowsMenu = excluded; }
    bool isExcludedFromWindowsMenu() const { return _excludedFromWindowsMenu; }

    // Closes without asking anyone; does nothing while the window is linked both ways.
    void performClose(QObject* sender);
    void performMiniaturize(QObject* sender);
    void performZoom(QObject* sender);

    bool respondsToAction(StandardAction action) const override;
    void performAction(StandardAction action, QObject* sender) override;
    // Close is always enabled; Minimise follows the title bar's minimise button.
    bool validateAction(StandardAction action) const override;

    // The edges a press at `pos` (window coordinates) resizes; none outside the edge zone.
    Qt::Edges edgesAt(QPoint pos) const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void unlinkFromOwner();

    KavoTitleBarView* _titleBarView = nullptr;
    QList<KavoTitleBarView*> _titleBars;
    KavoBottomBarView* _bottomBarView = nullptr;
    QPointer<KavoCustomWindow> _modalWnd;
    QPointer<KavoCustomWindow> _mainWnd;
    // The windows that name this one their owner: they may end after this part of it (its widget's end, an owned
    // part's end), and must no longer reach it by then.
    QList<QPointer<KavoCustomWindow>> _ownedWindows;
    bool _excludedFromWindowsMenu = false;
};
