// Readable in either look, whether a window is built under the dark palette or the look changes while it is
// open: the URL field on its white band, the speed-limit button, the files tree's stripes, the tag chip and a
// task row's state line.
// Readable here means a contrast ratio of text against its ground of 3 or more (white on the selected chip's blue
// is about 3.7); the faults this catches measure about 1.

#include "support/ui/UiFixture.h"

#include "UI/Controls/Appearance.h"
#include "UI/Controls/ColorWithWindowsValues.h"
#include "UI/Controls/TextFields.h"
#include "UI/MainWindow/FilesView/RVImageAndTextCell.h"
#include "UI/MainWindow/FilesView/RVOutlineView.h"
#include "UI/MainWindow/KavoMainWindow.h"
#include "UI/MainWindow/SpeedMenu/SpeedLimitMenu.h"
#include "UI/MainWindow/TagPanel/RVTagView.h"
#include "UI/MainWindow/TaskList/RVTaskView.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>

using namespace UiTest;

namespace {

double luminance(const QColor& color)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

::testing::AssertionResult readable(const QColor& text, const QColor& ground)
{
    const double a = luminance(text), b = luminance(ground);
    const double ratio = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
    if (ratio >= 3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << text.name().toStdString() << " on " << ground.name().toStdString()
                                         << ": contrast " << ratio;
}

// Built in one look, then perhaps switched to the other while open.
struct Looks {
    const char* name;
    bool builtDark;
    bool shownDark;
};
constexpr Looks looks[] = {
    {"built dark", true, true},
    {"built light, switched to dark", false, true},
    {"built dark, switched to light", true, false},
    {"light", false, false},
};

class DarkLookTest : public UiFixture {
protected:
    // Changes the look while the window is on the screen, as the desktop does, and waits until it has taken it.
    static void switchLook(bool dark, QWidget& window)
    {
        window.show();
        setDark(dark);
        EXPECT_TRUE(waitUntil([&] { return window.palette() == application().palette(); }));
    }
};

// A field the dialog disables (the Save as of an edited download) must look disabled in either look.
TEST_F(DarkLookTest, ADisabledFieldsTextIsFadedInBothLooks)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        QLineEdit enabled(QStringLiteral("report.pdf"));
        QLineEdit disabled(QStringLiteral("report.pdf"));
        disabled.setEnabled(false);
        for (QLineEdit* field : {&enabled, &disabled}) {
            field->resize(160, 24);
            field->setFrame(false);
        }
        // The text's strongest pixel: the farthest from the field's background.
        const auto strongest = [](QLineEdit& field) {
            const QImage image = field.grab().toImage();
            const QColor base = field.palette().color(QPalette::Base);
            int most = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    most = std::max(most, std::abs(image.pixelColor(x, y).lightness() - base.lightness()));
            return most;
        };
        EXPECT_LT(strongest(disabled), strongest(enabled) * 3 / 4);
    }
}

TEST_F(DarkLookTest, TheUrlFieldAndItsClearGlyphReadOnTheWhiteBand)
{
    for (const Looks& look : looks) {
        SCOPED_TRACE(look.name);
        setDark(look.builtDark);
        KavoMainWindow window;
        switchLook(look.shownDark, window);
        window.urlView()->layout()->activate();
        const QImage band = grab(window.urlView());
        KavoUrlTextField* field = window.urlTextControl();
        QToolButton* clear = window.clearSearchResultsButton();
        // The ground under the clear glyph is the band's white; the empty field shows that same ground.
        const QPoint glyphCorner = clear->geometry().topLeft() + QPoint(1, clear->height() / 2);
        const QColor ground = band.pixelColor(glyphCorner);
        EXPECT_GT(luminance(ground), 0.8) << ground.name().toStdString();
        const QPoint fieldInside = field->geometry().center();
        EXPECT_TRUE(pixelNear(band, fieldInside.x(), fieldInside.y(), ground, 8));
        EXPECT_TRUE(readable(field->palette().color(QPalette::Text), ground));
        EXPECT_TRUE(readable(clear->palette().color(QPalette::ButtonText), ground));
    }
}

TEST_F(DarkLookTest, TheSpeedButtonTextFollowsTheLook)
{
    for (const Looks& look : looks) {
        SCOPED_TRACE(look.name);
        setDark(look.builtDark);
        QWidget row;
        SpeedLimitMenu menu({}, &row);
        menu.loadSpeedControlState();
        switchLook(look.shownDark, row);
        const QToolButton& button = *menu.speedLimitButton();
        EXPECT_TRUE(readable(button.palette().color(QPalette::ButtonText), row.palette().color(QPalette::Window)));
        EXPECT_EQ(button.palette().color(QPalette::Disabled, QPalette::ButtonText), Appearance::secondaryLabelColor());
    }
}

TEST_F(DarkLookTest, FilesTreeTextReadsOnBothStripes)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        const RVImageAndTextCell cell;
        for (int row : {0, 1})
            EXPECT_TRUE(readable(cell.textColor(application().palette()), RVOutlineView::stripeColor(row))) << row;
    }
}

TEST_F(DarkLookTest, TheTagChipTextReadsOnTheChip)
{
    for (const Looks& look : looks) {
        SCOPED_TRACE(look.name);
        setDark(look.builtDark);
        RVTagView cell;
        cell.resize(200, 24);
        cell.setTagName("Movies");
        cell.setTaskCount(12);
        switchLook(look.shownDark, cell);
        for (const bool selected : {false, true}) {
            SCOPED_TRACE(selected ? "selected" : "plain");
            cell.setIsSelected(selected);
            RVTagSubView& chip = *cell.tagView();
            const QImage image = grab(&chip);
            // The chip's ground beside its name, clear of the text and the badge.
            const QLabel& name = *chip.tagName();
            const QColor ground = image.pixelColor(name.x() - 3, chip.height() / 2);
            EXPECT_TRUE(readable(name.palette().color(QPalette::WindowText), ground));
            EXPECT_EQ(chip.taskCount()->palette().color(QPalette::WindowText), chip.textColor());
        }
    }
}

TEST_F(DarkLookTest, ATaskRowsStateLineTakesTheLookItIsPaintedIn)
{
    const TaskRowActions actions;
    for (const Looks& look : looks) {
        SCOPED_TRACE(look.name);
        setDark(look.builtDark);
        RVTaskView row(1, actions);
        setDark(look.shownDark);
        EXPECT_EQ(row.stateTextColor(), ColorWithWindowsValues::lblColor());
        EXPECT_EQ(row.stateTextColor().alpha(), 128);
        EXPECT_EQ(row.stateTextColor().lightness() > 128, look.shownDark);
    }
}

} // namespace
