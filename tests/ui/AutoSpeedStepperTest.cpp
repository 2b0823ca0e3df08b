// The automatic limit's slider and stepper arithmetic, and the week-day button's title.
#include "support/ui/UiFixture.h"

#include "UI/Preferences/SpeedStepper.h"
#include "UI/Preferences/WeekDaysPopup.h"

#include <string>

namespace {

using SpeedStepper::Source;

// Each row feeds speedStep one press and the state before it, then compares the five results. The
// stepper rows hold the value after the press. The hard case is a coarse step that crosses below
// 1,000,000: from 1,000,000 the stepper delivers 990,000, but one fine step is wanted, so 999,000
// is expected.
TEST(AutoSpeedStepperTest, SliderAndStepperMeetAtTheBoundary)
{
    const struct {
        std::string name;
        Source source;
        int64_t value; // slider KB/s or stepper bytes per second after the press
        int64_t increment; // the stepper's before
        // The stepper's value before the press, or 0 when there was none; it is what tells a press
        // down from a press up. 510,000 after 500,000 keeps its value, while 990,000 after
        // 1,000,000 is corrected.
        int64_t previous;
        // Expected value, increment, decimals flag, slider and previous, in that order. In every
        // row previous equals the value, ready to be passed to the next press.
        SpeedStepper::Shown shown;
    } cases[] = {
        {"slider below the boundary", Source::slider, 999, 10000, 0, {999000, 1000, false, 999, 999000}},
        {"slider at 1000 shows no decimals", Source::slider, 1000, 1000, 0, {1000000, 10000, false, 1000, 1000000}},
        {"slider at 1001 shows decimals", Source::slider, 1001, 1000, 0, {1000000, 10000, true, 1001, 1000000}},
        {"slider at 1234 keeps the coarse grid", Source::slider, 1234, 1000, 0, {1230000, 10000, true, 1234, 1230000}},
        {"step down from 1,000,000", Source::stepper, 990000, 10000, 1000000, {999000, 1000, false, 999, 999000}},
        {"step up from 999,000", Source::stepper, 1000000, 1000, 999000, {1000000, 10000, true, 1000, 1000000}},
        {"fine step below the boundary", Source::stepper, 500000, 1000, 499000, {500000, 1000, false, 500, 500000}},
        {"coarse step above the boundary",
         Source::stepper,
         1220000,
         10000,
         1230000,
         {1220000, 10000, true, 1220, 1220000}},
        {"an off-grid value above is cut to the grid",
         Source::stepper,
         1234000,
         1000,
         1233000,
         {1230000, 10000, true, 1230, 1230000}},
        {"a coarse step up from below keeps its value",
         Source::stepper,
         510000,
         10000,
         500000,
         {510000, 1000, false, 510, 510000}},
        {"the first press has no previous value",
         Source::stepper,
         700000,
         10000,
         0,
         {700000, 1000, false, 700, 700000}},
        {"a coarse step down that stays above after the fix",
         Source::stepper,
         995000,
         10000,
         1010000,
         {1000000, 10000, true, 1000, 1000000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SpeedStepper::Shown shown = SpeedStepper::speedStep(c.source, c.value, c.increment, c.previous);
        EXPECT_EQ(shown.value, c.shown.value);
        EXPECT_EQ(shown.increment, c.shown.increment);
        EXPECT_EQ(shown.showDecimal, c.shown.showDecimal);
        EXPECT_EQ(shown.slider, c.shown.slider);
        EXPECT_EQ(shown.previous, c.shown.previous);
    }
}

// Chains two calls, because the second press depends on the increment and previous value that the
// first one returns.
TEST(AutoSpeedStepperTest, ASliderJustAboveTheBoundaryStepsDownAtTheFirstPress)
{
    // The slider shows 1,000,000 for 1001..1009 KB/s; one press down must leave it.
    const SpeedStepper::Shown fromSlider = SpeedStepper::speedStep(Source::slider, 1005, 1000, 0);
    // The press below is computed from this value, so the test stops here if the slider's
    // 1,005,000 was not cut to 1,000,000.
    ASSERT_EQ(fromSlider.value, 1000000);
    // A stepper reports its value after subtracting: 1,000,000 - 10,000 = 990,000 arrives here,
    // and must come back as 999,000.
    const SpeedStepper::Shown pressed = SpeedStepper::speedStep(
        Source::stepper, fromSlider.value - fromSlider.increment, fromSlider.increment, fromSlider.previous);
    EXPECT_EQ(pressed.value, 999000);
    EXPECT_FALSE(pressed.showDecimal);
}

TEST(AutoSpeedStepperTest, WeekDayTitles)
{
    UiTest::application();
    // Sunday comes first, in the same order as the flags in Days, so index 0 of both is the same
    // day.
    const QStringList names = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
    using Days = WeekDaysPopup::Days;
    const struct {
        std::string name;
        Days days;
        // A list of names keeps a space after the last one, so "Su " is exact. The three fixed
        // titles and "No days" have none.
        QString title;
    } cases[] = {
        {"every day", {true, true, true, true, true, true, true}, "Every day"},
        {"Monday to Friday", {false, true, true, true, true, true, false}, "Weekdays"},
        {"the weekend", {true, false, false, false, false, false, true}, "Weekends"},
        {"none", {}, "No days"},
        {"Sunday and Wednesday", {true, false, false, true, false, false, false}, "Su We "},
        {"Sunday alone is no weekend", {true, false, false, false, false, false, false}, "Su "},
        {"work days and Saturday", {false, true, true, true, true, true, true}, "Mo Tu We Th Fr Sa "},
        {"four work days", {false, true, true, true, true, false, false}, "Mo Tu We Th "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WeekDaysPopup::title(c.days, names), c.title);
    }
}

TEST(AutoSpeedStepperTest, ShortDayNamesStartOnSunday)
{
    UiTest::application();
    // Copies the current default locale. The default is shared by the whole process, so it has to
    // be put back for later tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(WeekDaysPopup::shortNames(), QStringList({"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // A German week starts on Monday, so Sunday at the front shows that the order does not follow
    // the locale, though the names do.
    EXPECT_EQ(WeekDaysPopup::shortNames().front(), "So.");
    // This is reached even after a failed check above, since EXPECT_EQ does not leave the test as
    // ASSERT_EQ would.
    QLocale::setDefault(saved);
}

} // namespace
