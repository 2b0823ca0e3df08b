/*
 * Drives single tag cells without a panel or a store. Each test builds its own cell, gives it a
 * width before the name, since the room for the name depends on it, and then reads back label
 * widths, badge offsets, the tooltip, the press signal or the blink state.
 */
#include "support/ui/UiFixture.h"

#include "UI/MainWindow/TagPanel/RVTagView.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

using namespace UiTest;

namespace {

class TagChipTest : public UiFixture {};

TEST_F(TagChipTest, TheChipFitsNameAndCount)
{
    const struct {
        // The counts sit on both sides of the cap: 999 is the last shown in digits, 1000 the first
        // shown as "999+".
        int count;
        const char* shown;
    } counts[] = {{0, "0"}, {999, "999"}, {1000, "999+"}, {123456, "999+"}};
    for (const auto& c : counts) {
        SCOPED_TRACE(c.count);
        RVTagView cell;
        cell.resize(300, 24);
        cell.setTagName("Movies");
        cell.setTaskCount(c.count);
        const RVTagSubView& chip = *cell.tagView();
        EXPECT_EQ(chip.taskCount()->text(), c.shown);
        const int name = chip.tagName()->width();
        const int count = chip.taskCount()->width();
        // With a name 40 wide and a count 20 wide, the chip is 95: the badge starts at 55, its
        // middle spans 62 to 80, and its right end starts at 80.
        EXPECT_EQ(chip.width(), name + count + 35);
        const RVTagSubView::BadgeLayout badge = chip.badgeLayout();
        EXPECT_EQ(badge.left, name + 15);
        EXPECT_EQ(badge.middle, name + 22);
        EXPECT_EQ(badge.middleWidth, count - 2);
        EXPECT_EQ(badge.right, name + count + 20);
        EXPECT_EQ(chip.taskCount()->x(), name + 22);
    }
}

TEST_F(TagChipTest, ANameTooWideIsCappedWithATooltip)
{
    const struct {
        const char* name;
        int cellWidth;
        bool tooltip;
        int maxLabelWidth;
    } cases[] = {
        {"Music", 300, false, 300},
        {"A tag name far too long for a narrow cell", 120, true, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RVTagView cell;
        cell.resize(c.cellWidth, 24);
        cell.setTagName(c.name);
        EXPECT_EQ(cell.tagView()->tagName()->toolTip().isEmpty(), !c.tooltip);
        EXPECT_LE(cell.tagView()->tagName()->width(), c.maxLabelWidth);
    }
}

TEST_F(TagChipTest, APressBesideTheChipTellsOnlyThat)
{
    RVTagView cell;
    cell.resize(300, 24);
    cell.setTagName("Movies");
    cell.setTaskCount(3);
    QSignalSpy besides(&cell, &RVTagView::pressedBesideTag);
    QTest::mouseClick(&cell, Qt::LeftButton, Qt::NoModifier, cell.tagView()->geometry().center());
    EXPECT_EQ(besides.count(), 0) << "a press on the chip";
    // Counts on the chip for "Movies" ending left of x 290 in the 300 wide cell.
    QTest::mouseClick(&cell, Qt::LeftButton, Qt::NoModifier, QPoint(290, 12));
    EXPECT_EQ(besides.count(), 1) << "a press beside it";
}

TEST_F(TagChipTest, ABlinkBloomsTwiceThenStops)
{
    RVTagView cell;
    cell.resize(200, 24);
    cell.setTagName("Movies");
    int blooms = 0;
    bool wasBlooming = false;
    cell.doBlink();
    EXPECT_TRUE(cell.isBlinking());
    // Counts rising edges, so a bloom seen by several polls counts once.
    waitUntil(
        [&] {
            if (cell.isBlooming() && !wasBlooming)
                ++blooms;
            wasBlooming = cell.isBlooming();
            return !cell.isBlinking();
        },
        3000);
    EXPECT_FALSE(cell.isBlinking());
    EXPECT_FALSE(cell.isBlooming());
    EXPECT_EQ(blooms, 2);
}

} // namespace
