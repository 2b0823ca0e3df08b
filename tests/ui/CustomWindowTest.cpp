/*
 * Tests the custom window and its parts: links between owner and modal child, title bar buttons,
 * keyboard commands, painting, resize edges and the windows menu. The fixture builds titled
 * windows, and linkedPair joins two of them so that the owner is blocked and the child active.
 * Input is sent as real key and mouse events and judged by what the widgets report. Painting is
 * judged by single pixels of a grabbed image. Many checks need a particular window to be active,
 * so showActive comes before the input or the grab.
 */
#include "support/ui/UiFixture.h"

#include "UI/Controls/KavoBottomBarView.h"
#include "UI/Controls/KavoCustomWindow.h"
#include "UI/Controls/KavoTitleBarView.h"
#include "UI/Controls/RVCompactWindow.h"
#include "UI/Controls/TitleBarButton.h"
#include "UI/Controls/WindowsMenu.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <memory>

using namespace UiTest;

namespace {

class CustomWindow : public UiFixture {
protected:
    std::unique_ptr<KavoCustomWindow> makeWindow(const char* title, QRect frame, int barHeight = 37)
    {
        auto window = std::make_unique<KavoCustomWindow>();
        window->setObjectName(title);
        window->setWindowTitle(title);
        window->setGeometry(frame);
        // The title bar has to exist before titleBarView() can take the title. Many expected
        // numbers below rest on the default height of 37.
        window->createTitleBar(barHeight);
        window->titleBarView()->setTitleValue(title);
        return window;
    }
};

// An owner with a line edit and a button, and its modal child, both shown, linked, the child active.
struct ModalPair {
    // Members are destroyed in reverse order, so the child goes before the owner it points to.
    std::unique_ptr<KavoCustomWindow> owner;
    std::unique_ptr<KavoCustomWindow> child;
    // Belongs to the owner window as its Qt child and is deleted with it, as is the button.
    QLineEdit* field;
    QPushButton* button;
};

ModalPair linkedPair(std::unique_ptr<KavoCustomWindow> owner, std::unique_ptr<KavoCustomWindow> child)
{
    ModalPair pair{std::move(owner), std::move(child), nullptr, nullptr};
    pair.field = new QLineEdit(pair.owner.get());
    pair.field->setGeometry(20, 60, 200, 24);
    pair.button = new QPushButton("Go", pair.owner.get());
    pair.button->setGeometry(20, 100, 80, 24);
    // The owner is shown and given focus before the links are made, because once it has a modal
    // child it refuses activation.
    EXPECT_TRUE(showActive(pair.owner.get()));
    pair.field->setFocus();
    // The link has two halves that are set separately: the owner's pointer to its modal child and
    // the child's pointer back to its main window.
    pair.owner->setModalWnd(pair.child.get());
    pair.child->setMainWnd(pair.owner.get());
    pair.child->makeKeyAndOrderFront();
    EXPECT_TRUE(QTest::qWaitForWindowActive(pair.child.get(), 2000));
    return pair;
}

TEST_F(CustomWindow, OwnerOfAModalChildRefusesActivationAndDropsInput)
{
    ModalPair pair = linkedPair(makeWindow("Owner", {100, 100, 400, 300}), makeWindow("Child", {150, 150, 300, 200}));
    EXPECT_FALSE(pair.owner->canBecomeKeyWindow());
    EXPECT_FALSE(pair.owner->canBecomeMainWindow());
    EXPECT_TRUE(pair.child->canBecomeKeyWindow());
    // The window system is told of the relation too, which lets it keep the child above its owner.
    EXPECT_EQ(pair.child->windowHandle()->transientParent(), pair.owner->windowHandle());
    QSignalSpy clicks(pair.button, &QPushButton::clicked);

    const struct {
        const char* what;
        std::function<void()> input;
    } inputs[] = {
        {"typing into the owner's field", [&] { QTest::keyClicks(pair.field, "abc"); }},
        {"a click on the owner's button", [&] { QTest::mouseClick(pair.button, Qt::LeftButton); }},
        {"a right click on the owner",
         [&] {
             // A point clear of both the field and the button, so the click lands on the window
             // itself.
             QTest::mouseClick(pair.owner.get(), Qt::RightButton, {}, {300, 200});
         }},
        {"a double click on the owner's button", [&] { QTest::mouseDClick(pair.button, Qt::LeftButton); }},
        {"activating the owner", [&] { pair.owner->activateWindow(); }},
    };
    for (const auto& i : inputs) {
        SCOPED_TRACE(i.what);
        i.input();
        // Whatever reached the owner, the child ends up active again and the owner's widgets saw nothing.
        EXPECT_TRUE(waitUntil([&] { return pair.child->isActiveWindow(); }));
        EXPECT_EQ(pair.field->text(), "");
        // The spy counts over all the inputs, so a click that got through in one round also fails
        // the later ones.
        EXPECT_EQ(clicks.count(), 0);
        EXPECT_TRUE(pair.child->isVisible());
    }

    // Unlinked, the owner takes input again.
    pair.child->close();
    // Closing the child is enough to clear the owner's half of the link; nobody calls setModalWnd
    // again.
    EXPECT_EQ(pair.owner->modalWnd(), nullptr);
    ASSERT_TRUE(showActive(pair.owner.get()));
    QTest::mouseClick(pair.button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(CustomWindow, ClosingAChildClearsOnlyTheOwnersLinkToIt)
{
    const struct {
        const char* how;
        std::function<void(KavoCustomWindow*)> close;
    } ways[] = {
        {"close", [](KavoCustomWindow* w) { w->close(); }},
        {"performClose", [](KavoCustomWindow* w) { w->performClose(nullptr); }},
        {"its close button",
         [](KavoCustomWindow* w) { QTest::mouseClick(w->titleBarView()->btnClose(), Qt::LeftButton); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        ModalPair pair =
            linkedPair(makeWindow("Owner", {100, 100, 400, 300}), makeWindow("Child", {150, 150, 300, 200}));
        // A second window that still names the owner but is no longer its modal child.
        auto earlier = makeWindow("Earlier", {200, 200, 300, 200});
        // Only the back link is set. The owner goes on naming the other window as its modal child,
        // so closing this one must leave that link alone.
        earlier->setMainWnd(pair.owner.get());
        earlier->show();
        ASSERT_TRUE(showActive(earlier.get()));
        way.close(earlier.get());
        EXPECT_FALSE(earlier->isVisible());
        EXPECT_EQ(pair.owner->modalWnd(), pair.child.get());

        ASSERT_TRUE(showActive(pair.child.get()));
        way.close(pair.child.get());
        EXPECT_FALSE(pair.child->isVisible());
        EXPECT_EQ(pair.owner->modalWnd(), nullptr);
        EXPECT_EQ(pair.child->mainWnd(), pair.owner.get()); // the child's own link stays
    }
}

TEST_F(CustomWindow, PerformCloseOfAWindowLinkedBothWaysDoesNothing)
{
    ModalPair pair = linkedPair(makeWindow("Owner", {100, 100, 400, 300}), makeWindow("Middle", {150, 150, 300, 200}));
    auto grandchild = makeWindow("Grandchild", {180, 180, 200, 150});
    // Now the middle window has an owner and a modal child of its own. The grandchild is never
    // shown, so the link by itself is what stops performClose.
    pair.child->setModalWnd(grandchild.get());
    grandchild->setMainWnd(pair.child.get());
    pair.child->performClose(nullptr);
    EXPECT_TRUE(pair.child->isVisible());
    EXPECT_EQ(pair.owner->modalWnd(), pair.child.get());
}

TEST_F(CustomWindow, KeyEquivalentsTravelTheActionChain)
{
    auto window = makeWindow("Keys", {100, 100, 400, 300});
    auto* field = new QLineEdit(window.get());
    field->setGeometry(20, 60, 200, 24);
    ASSERT_TRUE(showActive(window.get()));
    field->setFocus();

    // Minimise follows its button; Close is always there.
    QMenu menu;
    QAction* closeItem = ActionRouter::createAction(StandardAction::performClose, "Close", &menu);
    QAction* minimizeItem = ActionRouter::createAction(StandardAction::performMiniaturize, "Minimize", &menu);
    menu.addActions({closeItem, minimizeItem});
    // The menu item takes its state from the title bar button, and validateMenu carries it over.
    window->titleBarView()->btnMinimize()->setEnabled(false);
    window->titleBarView()->updateButtons();
    ActionRouter::validateMenu(&menu);
    EXPECT_TRUE(closeItem->isEnabled());
    EXPECT_FALSE(minimizeItem->isEnabled());
    // The key goes to the line edit, which has the focus, and must find its way from there up to
    // the window.
    QTest::keyClick(field, Qt::Key_M, Qt::ControlModifier);
    // Gives a wrongly accepted minimise the time to happen before the check that it did not.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isMinimized());

    window->titleBarView()->btnMinimize()->setEnabled(true);
    window->titleBarView()->updateButtons();
    ActionRouter::validateMenu(&menu);
    EXPECT_TRUE(minimizeItem->isEnabled());
    QTest::keyClick(field, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return window->isMinimized(); }));

    // A minimised window gets no keys, so it is restored and focused again before the Close
    // shortcut is tried.
    window->showNormal();
    ASSERT_TRUE(showActive(window.get()));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
}

TEST_F(CustomWindow, ButtonsSitAtTheLeftCentredInTheBar)
{
    for (int barHeight : {37, 23}) {
        SCOPED_TRACE(barHeight);
        auto window = makeWindow("Buttons", {100, 100, 400, 300}, barHeight);
        const KavoTitleBarView* bar = window->titleBarView();
        EXPECT_EQ(bar->geometry(), QRect(0, 0, 400, barHeight));
        // Whole number division: a bar of 37 puts the 16 pixel buttons at 10, one of 23 at 3.
        // Across, they start at 12 with 4 pixels between them.
        const int y = (barHeight - 16) / 2;
        EXPECT_EQ(bar->btnClose()->geometry(), QRect(12, y, 16, 16));
        EXPECT_EQ(bar->btnMinimize()->geometry(), QRect(32, y, 16, 16));
        EXPECT_EQ(bar->btnZoom()->geometry(), QRect(52, y, 16, 16));
    }
}

TEST_F(CustomWindow, ButtonImageFollowsItsState)
{
    auto window = makeWindow("Images", {100, 100, 400, 300});
    // Activating this one is how the first window is made inactive.
    auto other = makeWindow("Other", {600, 100, 200, 200});
    KavoTitleBarView* bar = window->titleBarView();
    TitleBarButton* zoom = bar->btnZoom();
    // Disabled beats everything, pressed beats rollover, and rollover shows the coloured image
    // even in an inactive window. Without any of them, an inactive window shows the disabled image
    // although the button still works.
    const struct {
        bool active, enabled, rollover, pressed;
        const char* expected;
    } cases[] = {
        {true, true, false, false, "zoom"},         {false, true, false, false, "disable"},
        {true, true, true, false, "zoom-rollover"}, {false, true, true, false, "zoom-rollover"},
        {true, true, true, true, "zoom-pressed"},   {true, false, false, false, "disable"},
        {true, false, true, false, "disable"},      {false, false, true, true, "disable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "active " << c.active << " enabled " << c.enabled << " rollover "
                                        << c.rollover << " pressed " << c.pressed);
        ASSERT_TRUE(showActive(c.active ? window.get() : other.get()));
        zoom->setEnabled(c.enabled);
        bar->updateButtons();
        zoom->setGroupRollover(c.rollover);
        zoom->setDown(c.pressed);
        EXPECT_EQ(zoom->currentImageName(), c.expected);
        // Released again so that the pressed state does not leak into the next case.
        zoom->setDown(false);
    }
}

TEST_F(CustomWindow, PointerOnAnyButtonRollsTheWholeGroupOver)
{
    auto window = makeWindow("Group", {100, 100, 400, 300});
    ASSERT_TRUE(showActive(window.get()));
    KavoTitleBarView* bar = window->titleBarView();
    // The buttons cover 12 to 27, 32 to 47 and 52 to 67 across. The point at 30 lies in the gap
    // between two of them and still counts, so the group reacts as one area.
    const struct {
        QPoint at; // in the bar
        bool rollover;
    } moves[] = {{{40, 18}, true}, {{30, 18}, true}, {{200, 18}, false}, {{14, 14}, true}, {{300, 30}, false}};
    for (const auto& m : moves) {
        SCOPED_TRACE(testing::Message() << m.at.x() << "," << m.at.y());
        QTest::mouseMove(bar, m.at);
        QCoreApplication::processEvents();
        for (TitleBarButton* b : {bar->btnClose(), bar->btnMinimize(), bar->btnZoom()})
            EXPECT_EQ(b->groupRollover(), m.rollover) << b->currentImageName().toStdString();
    }
}

TEST_F(CustomWindow, TitleBarPaintsItsLookInEachState)
{
    auto window = makeWindow("Look", {100, 100, 300, 200});
    auto other = makeWindow("Other", {500, 100, 200, 200});
    // Top and bottom are the greys at the two ends of the gradient, and line is the separator
    // below it. The inactive looks are flat, so both ends are equal.
    const struct {
        bool dark, active;
        int top, bottom, line;
    } looks[] = {
        {false, true, 232, 211, 183},
        {false, false, 246, 246, 183},
        {true, true, 66, 53, 70},
        {true, false, 45, 45, 70},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(testing::Message() << (look.dark ? "dark" : "light") << (look.active ? " active" : " inactive"));
        setDark(look.dark);
        ASSERT_TRUE(showActive(look.active ? window.get() : other.get()));
        KavoTitleBarView* bar = window->titleBarView();
        EXPECT_EQ(bar->isActiveLook(), look.active);
        const QImage image = grab(bar);
        ASSERT_EQ(image.size(), QSize(300, 37));
        const int x = 150;
        EXPECT_TRUE(pixelNear(image, x, 0, QColor(look.top, look.top, look.top)));
        // Row 35 is the last of the gradient; row 36, the bottom one of 37, is the separator and
        // has to match exactly.
        EXPECT_TRUE(pixelNear(image, x, 35, QColor(look.bottom, look.bottom, look.bottom)));
        EXPECT_TRUE(pixelNear(image, x, 36, QColor(look.line, look.line, look.line), 0));
        // Rounded top corners let what is behind show; the bottom ones are square.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(image.pixelColor(299, 0).alpha(), 0);
        EXPECT_TRUE(pixelNear(image, 0, 36, QColor(look.line, look.line, look.line), 0));
        EXPECT_TRUE(pixelNear(image, 4, 4, image.pixelColor(x, 4), 1));
    }
}

TEST_F(CustomWindow, TitleStaysCentredAcrossResizes)
{
    auto window = makeWindow("Centred", {100, 100, 300, 200});
    window->show();
    QLabel* title = window->titleBarView()->title();
    ASSERT_NE(title, nullptr);
    // Read once at the start, because resizing must not change the label's height.
    const int labelHeight = title->height();
    for (int width : {300, 700, 180, 1000}) {
        SCOPED_TRACE(width);
        window->resize(width, 200);
        EXPECT_EQ(window->titleBarView()->width(), width);
        EXPECT_EQ(title->x(), 70);
        // 70 pixels stay free on each side. The buttons end at 68, so the title never runs under
        // them, and the same margin on the right keeps it centred.
        EXPECT_EQ(title->width(), width - 140);
        EXPECT_EQ(title->x() * 2 + title->width(), width); // as much room on either side
        // The halves are whole number divisions. For a label 16 high: 18 - 8 + 1 = 11 from the
        // bottom, so y is 37 - 11 - 16 = 10.
        EXPECT_EQ(title->y(), 37 - (37 / 2 - labelHeight / 2 + 1) - labelHeight);
        EXPECT_EQ(title->alignment(), Qt::AlignCenter);
    }
    // A new title replaces the old label.
    window->titleBarView()->setTitleValue("Another");
    EXPECT_EQ(window->titleBarView()->findChildren<QLabel*>().size(), 1);
}

TEST_F(CustomWindow, ResizeZoneLiesAlongTheEdges)
{
    auto window = makeWindow("Edges", {100, 100, 300, 200});
    // The zone is 5 pixels deep: 0 to 4 belongs to the left edge and 5 no longer does, while 295
    // already belongs to the right edge of a window 300 wide. Near a corner both edges are
    // reported together.
    const struct {
        QPoint at;
        Qt::Edges edges;
    } cases[] = {
        {{0, 100}, Qt::LeftEdge},
        {{4, 100}, Qt::LeftEdge},
        {{5, 100}, {}},
        {{295, 100}, Qt::RightEdge},
        {{150, 199}, Qt::BottomEdge},
        {{150, 2}, Qt::TopEdge},
        {{1, 1}, Qt::LeftEdge | Qt::TopEdge},
        {{299, 199}, Qt::RightEdge | Qt::BottomEdge},
        {{150, 100}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
        EXPECT_EQ(window->edgesAt(c.at), c.edges);
    }
}

TEST_F(CustomWindow, WindowsMenuListsWindowsThatAreNotExcluded)
{
    auto listed = makeWindow("Listed", {100, 100, 300, 200});
    auto excluded = makeWindow("Excluded", {100, 100, 300, 200});
    excluded->setExcludedFromWindowsMenu(true);
    listed->makeKeyAndOrderFront();
    // Brought to the front twice on purpose: the window must still have only one entry.
    listed->makeKeyAndOrderFront();
    excluded->makeKeyAndOrderFront();
    int listedCount = 0;
    for (const WindowsMenu::Entry& e : WindowsMenu::entries()) {
        EXPECT_NE(e.window, excluded.get());
        // The comparison adds 1 for a match and 0 otherwise, so a duplicate would give 2.
        listedCount += e.window == listed.get();
    }
    EXPECT_EQ(listedCount, 1);
}

TEST_F(CustomWindow, BarsAndCompactBackgroundPaintTheirGreys)
{
    auto window = makeWindow("Bottom", {100, 100, 300, 200});
    window->createBottomBar(30);
    ASSERT_TRUE(showActive(window.get()));
    // Resized after the bar was made, which must follow to the bottom and take the full width: 220
    // - 30 = 190.
    window->resize(360, 220);
    KavoBottomBarView* bottom = window->bottomBarView();
    EXPECT_EQ(bottom->geometry(), QRect(0, 190, 360, 30));
    QImage image = grab(bottom);
    EXPECT_TRUE(pixelNear(image, 100, 0, QColor(183, 183, 183), 0));
    EXPECT_TRUE(pixelNear(image, 100, 29, QColor(211, 211, 211)));
    // The bottom bar is rounded at its lower corners and square at the upper ones, the reverse of
    // the title bar.
    EXPECT_EQ(image.pixelColor(0, 29).alpha(), 0);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 255);

    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        RVCompactView view;
        view.resize(200, 60);
        image = grab(&view);
        EXPECT_LT(image.pixelColor(0, 0).alpha(), 32); // a corner of radius 3 leaves a trace of coverage
        EXPECT_EQ(image.pixelColor(3, 3).alpha(), 255);
        // The dark background is one flat colour from top to bottom, the light one runs from 249
        // down to 238.
        EXPECT_TRUE(pixelNear(image, 100, 0, dark ? QColor(40, 42, 46) : QColor(249, 249, 249)));
        EXPECT_TRUE(pixelNear(image, 100, 59, dark ? QColor(40, 42, 46) : QColor(238, 238, 238)));
    }
}

} // namespace
