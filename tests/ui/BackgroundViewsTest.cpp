/*
 * Checks the drawing helpers and background widgets by their visible results. The fixture
 * registers solid-colour images under probe names, the views refer to them by name, and the
 * painting tests grab a view into an image and compare single pixels. The geometry tests call the
 * path and line functions directly with points chosen just inside or outside a limit. The
 * remaining tests send clicks through a real window or switch child views and look at visibility
 * and parents.
 */
#include "support/ui/UiFixture.h"

#include "UI/Controls/BackgroundViews.h"
#include "UI/Controls/ImageStore.h"
#include "UI/Controls/RVCustomView.h"
#include "UI/Controls/RVTransitionView.h"
#include "UI/Controls/RoundedRectangle.h"
#include "UI/Controls/ScrollViews.h"

#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

#include <memory>

using namespace UiTest;
using RoundedRectangle::bezierPathWithRoundedRect;

namespace {

// Gives every test the probe images. Each has its own colour, so one pixel tells which image was
// painted there.
class BackgroundViews : public UiFixture {
protected:
    void SetUp() override
    {
        // This override hides the base version, so the base has to be called explicitly before the
        // images are registered.
        UiFixture::SetUp();
        // The returned painter captures the colour by value, because it runs later, when this
        // lambda's own parameter is gone.
        auto solid = [](QColor c) {
            return [c](QPainter& p, const QSizeF& s) { p.fillRect(QRectF(QPointF(), s), c); };
        };
        // The caps are 4 pixels wide and the centre 1, so in a 60-pixel view x = 1 lies in the
        // left cap and x = 58 in the right one, while the middle is covered by extending the
        // centre.
        ImageStore::registerPainter("probe-L", QSize(4, 10), solid(Qt::red));
        ImageStore::registerPainter("probe-C", QSize(1, 10), solid(Qt::green));
        ImageStore::registerPainter("probe-R", QSize(4, 10), solid(Qt::blue));
        // The height of 6 matters below: a band starting at row 1 covers rows 1 to 6, so row 0 and
        // row 7 stay clear.
        ImageStore::registerPainter("probe-band", QSize(20, 6), solid(Qt::magenta));
    }
};

TEST_F(BackgroundViews, CornerMaskRoundsTheCornersItNames)
{
    const QRectF rect(0, 0, 40, 20);
    const struct {
        const char* corner;
        int bit;
        QPointF tip; // just inside the rectangle's corner
    } corners[] = {
        {"top-left", RoundedRectangle::TopLeft, {0.5, 0.5}},
        {"bottom-left", RoundedRectangle::BottomLeft, {0.5, 19.5}},
        {"top-right", RoundedRectangle::TopRight, {39.5, 0.5}},
        {"bottom-right", RoundedRectangle::BottomRight, {39.5, 19.5}},
    };
    // Runs through the 16 values four bits can take, so corners are tested in combination and not
    // just alone.
    for (int mask = 0; mask < 16; ++mask) {
        const QPainterPath path = bezierPathWithRoundedRect(rect, 6, mask);
        EXPECT_EQ(path.boundingRect(), rect) << "mask " << mask;
        EXPECT_TRUE(path.contains(rect.center()));
        for (const auto& c : corners) {
            SCOPED_TRACE(testing::Message() << "mask " << mask << ", " << c.corner);
            // A set bit rounds its corner and cuts off the tip. With radius 6 the top-left arc is
            // centred on (6, 6), and (0.5, 0.5) is about 7.8 away, hence outside the path.
            EXPECT_EQ(path.contains(c.tip), !(mask & c.bit));
        }
    }
    // Mask 0 is the plain rectangle.
    QPainterPath plain;
    plain.addRect(rect);
    // Compares the flattened outlines, which is stricter than the bounding box: that is the same
    // for rounded and square corners.
    EXPECT_EQ(bezierPathWithRoundedRect(rect, 6, 0).toFillPolygon(), plain.toFillPolygon());
}

// The shorter side is 20, so the radius may not exceed 10. The rows for 50 and 10 share their
// points because they must give the same shape. There the arc's centre is (20, 20): (12, 12) is
// about 11.3 away and outside, (12.5, 18) about 7.8 away and inside.
TEST_F(BackgroundViews, RadiusIsClampedToHalfTheShorterSide)
{
    const QRectF rect(10, 10, 40, 20);
    const struct {
        float radius;
        QPointF inside, outside;
    } cases[] = {
        {50, {12.5, 18}, {12, 12}}, // clamped to 10: a half-circle at each end
        {10, {12.5, 18}, {12, 12}},
        {4, {11, 13}, {10.3, 10.3}},
        {0, {10.1, 10.1}, {9.9, 9.9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radius);
        const QPainterPath path = bezierPathWithRoundedRect(rect, c.radius);
        EXPECT_EQ(path.boundingRect(), rect);
        EXPECT_TRUE(path.contains(c.inside));
        EXPECT_FALSE(path.contains(c.outside));
    }
}

TEST_F(BackgroundViews, LineTestLooksAtTheIntegerPointsOfTheSpan)
{
    // Coordinates are cut to integers and the larger end is left out: 2.7 to 5.2 becomes 2 to 5
    // and tests 2, 3 and 4. Equal ends would leave nothing, so they test their single point.
    const struct {
        const char* what;
        QPointF start, end;
        // Given as x, y, width and height, with the far edges excluded: {0, 0, 4, 5} holds x from
        // 0 to 3, so a point at 4.5, cut to 4, misses it.
        QRectF rect;
        bool expected;
    } cases[] = {
        {"x 2.7..5.2 reaches 4", {2.7, 1}, {5.2, 1}, {4, 0, 1, 5}, true},
        {"x 2.7..5.2 reaches 2", {2.7, 1}, {5.2, 1}, {2, 0, 1, 5}, true},
        {"x 2.7..5.2 stops before 5", {2.7, 1}, {5.2, 1}, {5, 0, 1, 5}, false},
        {"either direction", {5.2, 1}, {2.7, 1}, {4, 0, 1, 5}, true},
        {"equal points test one point", {3.7, 3.2}, {3.7, 3.2}, {3, 3, 1, 1}, true},
        {"equal points miss", {3.7, 3.2}, {3.7, 3.2}, {4, 3, 1, 1}, false},
        {"rectangle's far edge is outside", {4.5, 1}, {4.5, 1}, {0, 0, 4, 5}, false},
        {"negative values truncate toward zero", {-1.5, 0}, {1.5, 0}, {-1, 0, 1, 1}, true},
        {"negative span end is exclusive", {-1.5, 0}, {1.5, 0}, {1, 0, 1, 1}, false},
        {"span in y", {1, 0.2}, {1, 9.9}, {0, 8, 5, 1}, true},
        {"diagonal spans form a box", {0, 0}, {10, 10}, {9, 0, 1, 1}, true},
        {"far away", {0, 0}, {3, 3}, {100, 100, 5, 5}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both axes must overlap, but not at the same step along the line. That is why the
        // diagonal from (0, 0) to (10, 10) hits the cell at (9, 0), which the line itself never
        // crosses.
        EXPECT_EQ(RoundedRectangle::intersectLineWith(c.start, c.end, c.rect), c.expected);
    }
}

// The rows fix the order of precedence: three-part image, then colour, then overlay. Rows that set
// two of them show which one wins; the later rows turn the overlay off to reach the cases behind
// it.
TEST_F(BackgroundViews, CustomViewPaintsTheFirstCaseThatApplies)
{
    const QColor overlay(0, 0, 0, 128);
    const QColor bgMain = ImageStore::named("bg-main").toImage().pixelColor(0, 0);
    // Image row 34 at view row 38 puts the top of the strip at row 4, which is why row 2 is
    // expected to be transparent.
    const QColor bgBottom = ImageStore::named("bg-bottom").toImage().pixelColor(0, 34); // row 38 of a 40-px view
    const struct {
        const char* what;
        std::function<void(RVCustomView&)> set;
        QPoint at;
        QColor expected;
    } cases[] = {
        {"default: the dimming overlay", [](RVCustomView&) {}, {30, 20}, overlay},
        {"three-part image, left cap",
         [](RVCustomView& v) {
             v.lBg = "probe-L";
             v.cBg = "probe-C";
             v.rBg = "probe-R";
         },
         {1, 20},
         Qt::red},
        {"three-part image wins over a colour",
         [](RVCustomView& v) {
             v.lBg = "probe-L";
             v.cBg = "probe-C";
             v.rBg = "probe-R";
             v.backgroundColor = Qt::yellow;
         },
         {30, 20},
         Qt::green},
        {"colour wins over the overlay", [](RVCustomView& v) { v.backgroundColor = Qt::yellow; }, {30, 20}, Qt::yellow},
        {"bottom strip", [](RVCustomView& v) { v.isClearBG = true; }, {30, 38}, bgBottom},
        {"bottom strip leaves the top", [](RVCustomView& v) { v.isClearBG = true; }, {30, 2}, Qt::transparent},
        {"no overlay: tiled pattern", [](RVCustomView& v) { v.OverlayBG = false; }, {0, 0}, bgMain},
        {"a band along the top",
         [](RVCustomView& v) {
             // The overlay is on by default and would be painted instead, so it has to be switched
             // off for the band to show.
             v.OverlayBG = false;
             v.ResizeBG = true;
             v.backgroundImage = "probe-band";
         },
         {30, 1},
         Qt::magenta},
        {"the band starts one pixel down",
         [](RVCustomView& v) {
             v.OverlayBG = false;
             v.ResizeBG = true;
             v.backgroundImage = "probe-band";
         },
         {30, 0},
         Qt::transparent},
        {"the band ends after its height",
         [](RVCustomView& v) {
             v.OverlayBG = false;
             v.ResizeBG = true;
             v.backgroundImage = "probe-band";
         },
         {30, 7},
         Qt::transparent},
        {"the band leaves the last column",
         [](RVCustomView& v) {
             // The view is 60 pixels wide, so x = 59 is its last column.
             v.OverlayBG = false;
             v.ResizeBG = true;
             v.backgroundImage = "probe-band";
         },
         {59, 3},
         Qt::transparent},
        {"inverted gradient paints white",
         [](RVCustomView& v) {
             v.OverlayBG = false;
             v.ShowGradient = true;
             v.isInvertGradient = true;
         },
         {30, 20},
         Qt::white},
        {"gradient alone is not inverted",
         [](RVCustomView& v) {
             // The corner pixel still shows the first pixel of the tiled pattern, so this flag has
             // no white effect without isInvertGradient.
             v.OverlayBG = false;
             v.ShowGradient = true;
         },
         {0, 0},
         bgMain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new view for each row keeps flags set by one row from reaching the next.
        RVCustomView view;
        view.resize(60, 40);
        c.set(view);
        EXPECT_TRUE(pixelNear(grab(&view), c.at.x(), c.at.y(), c.expected));
    }
}

TEST_F(BackgroundViews, OverlayLiftsItsFirstChildWithAShadow)
{
    RVCustomView view;
    view.resize(120, 120);
    // The child belongs to the view, which deletes it at the end of the test.
    auto* child = new QWidget(&view);
    child->setGeometry(40, 40, 40, 40);
    // Taken before the shadow is switched on, as the baseline for both comparisons.
    const QImage flat = grab(&view);
    view.shadowForSubview = true;
    const QImage lifted = grab(&view);
    // Around the child the shadow darkens the overlay; far from it the overlay is as before.
    EXPECT_GT(lifted.pixelColor(37, 60).alpha(), flat.pixelColor(37, 60).alpha() + 20);
    EXPECT_TRUE(pixelNear(lifted, 5, 5, flat.pixelColor(5, 5)));
}

// A disabled cover must be transparent to the mouse together with its children: the click reaches
// the button behind it, and the cover's own button gets nothing. Enabled, it is the other way
// round.
TEST_F(BackgroundViews, DisabledViewsLetClicksThrough)
{
    const struct {
        const char* what;
        std::function<QWidget*(QWidget*, bool)> make;
    } kinds[] = {
        {"RVView",
         [](QWidget* parent, bool disable) {
             auto* v = new RVView(parent);
             v->setIsDisable(disable);
             return v;
         }},
        {"RVCustomView",
         [](QWidget* parent, bool disable) {
             auto* v = new RVCustomView(parent);
             v->setIsDisable(disable);
             return v;
         }},
    };
    for (const auto& kind : kinds) {
        for (bool disable : {true, false}) {
            SCOPED_TRACE(testing::Message() << kind.what << (disable ? " disabled" : " enabled"));
            QWidget window;
            window.resize(200, 100);
            auto* behind = new QPushButton("behind", &window);
            behind->setGeometry(10, 10, 100, 40);
            // Created after the button, so Qt stacks it above; with its full-window geometry it
            // lies over the whole button.
            QWidget* cover = kind.make(&window, disable);
            cover->setGeometry(0, 0, 200, 100);
            auto* inner = new QPushButton("inner", cover);
            inner->setGeometry(150, 10, 40, 40);
            // The window must be shown first: windowHandle() is null until the native window
            // exists.
            ASSERT_TRUE(showActive(&window));
            QSignalSpy behindClicks(behind, &QPushButton::clicked);
            QSignalSpy innerClicks(inner, &QPushButton::clicked);
            // Through the window, so that Qt picks the widget under the pointer.
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(50, 30));
            // In window coordinates, (50, 30) above lies within the button behind and (170, 30)
            // within the inner one, which spans x 150 to 189. The two buttons do not overlap, so
            // each click has one possible target.
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(170, 30));
            EXPECT_EQ(behindClicks.count(), disable ? 1 : 0);
            EXPECT_EQ(innerClicks.count(), disable ? 0 : 1);
        }
    }
}

TEST_F(BackgroundViews, ImageViewsPaintTheirNamedImages)
{
    const struct {
        const char* what;
        std::function<QWidget*()> make;
        QPoint at;
        QColor expected;
    } cases[] = {
        {"RVView colour",
         [] {
             auto* v = new RVView;
             v->setBgColor(Qt::yellow);
             return v;
         },
         {30, 20},
         Qt::yellow},
        {"RVView images over the colour",
         [] {
             auto* v = new RVView;
             v->setBgColor(Qt::yellow);
             // With a width of 60 and a right cap of 4, the cap covers x 56 to 59, so the probe at
             // 58 must be blue and not the yellow set before.
             v->setBgImages("probe-L", "probe-C", "probe-R");
             return v;
         },
         {58, 20},
         Qt::blue},
        {"RVMainViewTask leaves its background to its owner",
         [] { return new RVMainViewTask; },
         {30, 20},
         Qt::transparent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The views are made without a parent, so the pointer has to delete them.
        std::unique_ptr<QWidget> view(c.make());
        view->resize(60, 40);
        EXPECT_TRUE(pixelNear(grab(view.get()), c.at.x(), c.at.y(), c.expected));
    }
    RVTextFieldBg field;
    EXPECT_EQ(field.imagePrefix(), "url-add-");
    field.setIsBig(true);
    EXPECT_EQ(field.imagePrefix(), "descr-");
}

// Setting the two views selects neither of them; only a transition does. Repeating the current
// transition must change nothing, and the view that is replaced stays a child of the container, so
// it can be brought back.
TEST_F(BackgroundViews, TransitionViewSwitchesOnlyWhenAsked)
{
    RVTransitionView view;
    auto* first = new QWidget;
    auto* second = new QWidget;
    view.setFirstView(first);
    view.setSecondView(second);
    // isVisible() is true only if the parents are visible too, so the container must be shown
    // before the checks below.
    view.show();
    EXPECT_EQ(view.currentView(), nullptr);
    view.transitionToSecondView();
    EXPECT_EQ(view.currentView(), second);
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(first->isVisible());
    // Hiding it by hand leaves a trace: if the repeated call ran the switch again, the view would
    // be visible once more.
    second->hide(); // a second call must not touch it
    view.transitionToSecondView();
    EXPECT_FALSE(second->isVisible());
    view.transitionToFirstView();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->parentWidget(), &view);
    EXPECT_EQ(second->parentWidget(), &view); // the one taken out lives on
}

TEST_F(BackgroundViews, ScrollersShowTheirKnobOnly)
{
    RVScroller scroller(Qt::Vertical);
    scroller.resize(12, 200);
    scroller.setRange(0, 1000);
    scroller.setPageStep(100);
    // At the minimum the knob sits at the top, which leaves free track below it for the second
    // pixel check.
    scroller.setValue(0);
    const QImage image = grab(&scroller);
    const QRect knob = scroller.knobRect();
    // An empty rectangle has no meaningful centre, so the pixel checks would prove nothing.
    ASSERT_FALSE(knob.isEmpty());
    EXPECT_GT(image.pixelColor(knob.center()).alpha(), 0);
    // The track below the knob stays empty.
    EXPECT_EQ(image.pixelColor(6, knob.bottom() + 20).alpha(), 0);
    KavoSplitView split(Qt::Horizontal);
    // With zero width the handle takes no space between the panes.
    EXPECT_EQ(split.handleWidth(), 0);
}

} // namespace
