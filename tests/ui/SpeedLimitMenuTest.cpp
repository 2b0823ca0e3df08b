/*
 * Tests the download side of the speed limit menu through what it leaves in the user defaults, in
 * its check marks and on its button. A test builds a menu with makeMenu, whose seams record into
 * the fixture's call list and counters, then triggers items or calls mode methods and compares the
 * results. Menu, sheet and tests share one set of defaults, so the speed keys are cleared before a
 * menu is built. The last test needs no menu: it runs the modal custom speed sheet and drives it
 * from a timer.
 */
#include "support/ui/UiFixture.h"

#include "Platform/UserDefaults.h"
#include "UI/MainWindow/SpeedMenu/CustomSpeedSheet.h"
#include "UI/MainWindow/SpeedMenu/SpeedLimitMenu.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>

#include <functional>
#include <map>

using namespace UiTest;

namespace {

using Kind = SpeedLimitMenu::ItemKind;

Platform::UserDefaults& defaults()
{
    return Platform::UserDefaults::standardUserDefaults();
}

// Cleared before each test and again before each table case. A speed key that the menu stores but
// that is absent from this list could carry one case's state into the next.
constexpr std::string_view speedKeys[] = {
    "SpeedLimitType",      "SpeedUpLimitType",  "BandLimitationValue",    "SpeedUpLimitationValue",
    "CustomDownloadSpeed", "CustomUploadSpeed", "CustomDownloadSpeedSet", "CustomUploadSpeedSet",
};

// The seams made here capture the fixture by pointer, so a menu must not outlive it; the tests
// keep theirs in a local unique_ptr.
class SpeedLimitMenuTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // Removing the keys, instead of writing zeros, lets a case with nothing stored show how
        // the menu behaves when the keys are absent.
        for (std::string_view key : speedKeys)
            defaults().removeObjectForKey(key);
    }

    // The chooser stands in for the modal sheet: it gets the type number and returns a speed, with
    // 0 for a cancelled choice. Left out, the seam is an empty std::function, so a test that
    // triggers the choose item passes one.
    std::unique_ptr<SpeedLimitMenu> makeMenu(std::function<int64_t(int)> chooser = {})
    {
        SpeedLimitMenu::Seams seams;
        seams.unlimSpeed = [this] { calls.push_back("unlimSpeed"); };
        seams.limitSpeed = [this] { calls.push_back("limitSpeed"); };
        seams.autoSpeed = [this] { calls.push_back("autoSpeed"); };
        seams.speedLimitChanged = [this] { ++changes; };
        seams.quenloSendDownLoadSpeedLimit = [this] { ++downloadReports; };
        seams.quenloSendUpLoadSpeedLimit = [this] { ++uploadReports; };
        seams.chooseCustomSpeed = std::move(chooser);
        return std::make_unique<SpeedLimitMenu>(seams);
    }

    // Finds the first action that matches both kind and tag, hidden ones included, and skips
    // separators before asking for their kind. The default tag fits the heading, custom and choose
    // items, which carry no fixed speed. A miss gives null, so callers that use the result
    // directly rely on the item being there.
    static QAction* item(QMenu* submenu, Kind kind, int64_t tag = SpeedLimitMenu::noFixedValue)
    {
        for (QAction* action : submenu->actions())
            if (!action->isSeparator() && SpeedLimitMenu::kindOf(action) == kind &&
                SpeedLimitMenu::tagOf(action) == tag)
                return action;
        return nullptr;
    }

    // The titles of the checked items of the download submenu.
    static std::vector<QString> checked(SpeedLimitMenu& menu)
    {
        // Titles keep the menu's order, and comparing the whole list also proves that no second
        // item is checked.
        std::vector<QString> titles;
        for (QAction* action : menu.menuDownloadSpeed()->menu()->actions())
            if (action->isChecked())
                titles.push_back(action->text());
        return titles;
    }

    // Names of the mode seams in the order they ran, so a test can check both the order and that
    // none ran twice.
    std::vector<std::string> calls;
    int changes = 0;
    int downloadReports = 0;
    int uploadReports = 0;
};

TEST_F(SpeedLimitMenuTest, TheSubmenuListsTheSpeedsAndTheCustomChoice)
{
    auto menu = makeMenu();
    QMenu* submenu = menu->menuDownloadSpeed()->menu();
    std::vector<QString> titles;
    for (QAction* action : submenu->actions())
        if (action->isVisible())
            titles.push_back(action->isSeparator() ? "-" : action->text());
    // The hidden automatic item is missing here, and the disabled heading counts as an ordinary
    // title. The custom item reads 150 KB/s as long as no custom speed is stored.
    const std::vector<QString> expected = {"Unlimited", "5 KB/s",   "10 KB/s",  "20 KB/s", "75 KB/s",  "100 KB/s",
                                           "250 KB/s",  "500 KB/s", "750 KB/s", "1 MB/s",  "2 MB/s",   "3 MB/s",
                                           "4 MB/s",    "5 MB/s",   "-",        "Custom",  "150 KB/s", "Choose…"};
    EXPECT_EQ(titles, expected);
    // Among the value items, tag 1 means automatic and not 1 KB/s, just as tag 0 means unlimited.
    // The assertion guards the dereference that follows.
    ASSERT_TRUE(item(submenu, Kind::value, 1));
    EXPECT_FALSE(item(submenu, Kind::value, 1)->isVisible()) << "automatic stays hidden";
    EXPECT_FALSE(item(submenu, Kind::heading)->isEnabled());
    EXPECT_FALSE(menu->menuUploadSpeed()->isVisible());
}

// Each case seeds the defaults, builds a new menu, performs one act and then compares the stored
// numbers, check marks, button and mode items.
TEST_F(SpeedLimitMenuTest, ChoicesStoreModesCheckItemsAndTitleTheButton)
{
    // A choice is a change the controller hears of; restoring the stored state is none.
    struct Act {
        // Takes the menu as an argument because each case builds its own after the table is
        // complete.
        std::function<void(SpeedLimitMenu&)> run;
        bool changes;
    };
    // Captures kind and tag by value, since the act runs long after this call has returned, and
    // looks the item up only then, in the menu of the running case.
    const auto choose = [](Kind kind, int64_t tag) {
        return Act{[kind, tag](SpeedLimitMenu& menu) {
                       menu.downloadSpeedLimitAction(item(menu.menuDownloadSpeed()->menu(), kind, tag));
                   },
                   true};
    };
    const Act restore{[](SpeedLimitMenu& menu) { menu.loadSpeedControlState(); }, false};
    const struct {
        const char* what;
        std::map<std::string_view, Platform::Value> stored;
        Act act;
        // Modes are 0 for unlimited, 1 for manual and 2 for automatic; the speeds are in KB/s.
        // Choosing unlimited with manual 20 and automatic upload stored gives 0 for both modes but
        // leaves the value at 20.
        int64_t mode, upMode, value, customValue;
        // A restored speed without an item of its own, such as 3 or 777, checks the custom item.
        // That item still reads 150 KB/s, because restoring does not store a custom speed, while
        // the button shows the real value.
        std::vector<QString> checkedItems;
        // A choice is reported when it switches the mode, as from unlimited to 20. Going from 20
        // to 500 stays manual and gives 0, and so does each restore.
        int reports;
        // These reflect both directions: a manual upload limit alone yields the manual image and
        // mode item, though the download part of the title says Unlimited. Megabytes count 1000
        // KB, so 2500 reads 2.50 MB/s.
        QString title, image, modeItem;
    } cases[] = {
        {"20 from unlimited",
         {},
         choose(Kind::value, 20),
         1,
         0,
         20,
         0,
         {"20 KB/s"},
         1,
         "Limit: 20 KB/s",
         "speed2",
         "manual"},
        {"another value while manual",
         {{"SpeedLimitType", int64_t(1)}, {"BandLimitationValue", int64_t(20)}},
         choose(Kind::value, 500),
         1,
         0,
         500,
         0,
         {"500 KB/s"},
         0,
         "Limit: 500 KB/s",
         "speed2",
         "manual"},
        {"unlimited",
         {{"SpeedLimitType", int64_t(1)}, {"SpeedUpLimitType", int64_t(2)}, {"BandLimitationValue", int64_t(20)}},
         choose(Kind::value, 0),
         0,
         0,
         20,
         0,
         {"Unlimited"},
         1,
         "Unlimited",
         "speed1",
         "none"},
        {"custom with none stored",
         {},
         choose(Kind::custom, SpeedLimitMenu::noFixedValue),
         1,
         0,
         150,
         150,
         {"150 KB/s"},
         1,
         "Limit: 150 KB/s",
         "speed2",
         "manual"},
        {"restored manual 3 shows the custom item",
         {{"SpeedLimitType", int64_t(1)}, {"BandLimitationValue", int64_t(3)}},
         restore,
         1,
         0,
         3,
         0,
         {"150 KB/s"},
         0,
         "Limit: 3 KB/s",
         "speed2",
         "manual"},
        {"restored value not in the list",
         {{"SpeedLimitType", int64_t(1)}, {"BandLimitationValue", int64_t(777)}},
         restore,
         1,
         0,
         777,
         0,
         {"150 KB/s"},
         0,
         "Limit: 777 KB/s",
         "speed2",
         "manual"},
        {"restored 300 with upload unlimited",
         {{"SpeedLimitType", int64_t(1)}, {"BandLimitationValue", int64_t(300)}},
         restore,
         1,
         0,
         300,
         0,
         {"150 KB/s"},
         0,
         "Limit: 300 KB/s",
         "speed2",
         "manual"},
        {"restored 2500 shows decimals",
         {{"SpeedLimitType", int64_t(1)}, {"BandLimitationValue", int64_t(2500)}},
         restore,
         1,
         0,
         2500,
         0,
         {"150 KB/s"},
         0,
         "Limit: 2.50 MB/s",
         "speed2",
         "manual"},
        {"restored automatic both ways",
         {{"SpeedLimitType", int64_t(2)}, {"SpeedUpLimitType", int64_t(2)}},
         restore,
         2,
         2,
         0,
         0,
         {"Automatic"},
         0,
         "Automatic limit",
         "speed3",
         "smart"},
        {"download unlimited, upload manual",
         {{"SpeedUpLimitType", int64_t(1)}},
         restore,
         0,
         1,
         0,
         0,
         {"Unlimited"},
         0,
         "Limit: Unlimited",
         "speed2",
         "manual"},
        {"restored unlimited", {}, restore, 0, 0, 0, 0, {"Unlimited"}, 0, "Unlimited", "speed1", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole table, so the keys that the previous case stored have to
        // go here.
        for (std::string_view key : speedKeys)
            defaults().removeObjectForKey(key);
        for (const auto& [key, value] : c.stored)
            defaults().setObject(value, key);
        auto menu = makeMenu();
        // Reset after the menu is built, so that only callbacks raised by the act count, not those
        // of construction or of the previous case.
        downloadReports = 0;
        changes = 0;
        c.act.run(*menu);
        EXPECT_EQ(defaults().integerForKey("SpeedLimitType"), c.mode);
        EXPECT_EQ(defaults().integerForKey("SpeedUpLimitType"), c.upMode);
        EXPECT_EQ(defaults().integerForKey("BandLimitationValue"), c.value);
        EXPECT_EQ(defaults().integerForKey("CustomDownloadSpeed"), c.customValue);
        EXPECT_EQ(checked(*menu), c.checkedItems);
        EXPECT_EQ(downloadReports, c.reports);
        // A choice may notify more than once, so only a minimum is required; a restore must not
        // notify at all.
        if (c.act.changes)
            EXPECT_GE(changes, 1) << "the controller hears of it";
        else
            EXPECT_EQ(changes, 0) << "the application applies the stored modes itself";
        EXPECT_EQ(menu->speedLimitButton()->text(), c.title);
        EXPECT_EQ(menu->buttonImage(), c.image);
        const std::map<QString, QAction*> modeItems = {
            {"none", menu->miNoSpeedLimit()}, {"manual", menu->miManualSpeedLimit()}, {"smart", menu->miSmartSpeed()}};
        // Checks all three items against the one expected name, so the other two must be
        // unchecked.
        for (const auto& [name, action] : modeItems)
            EXPECT_EQ(action->isChecked(), name == c.modeItem) << name.toStdString();
    }
}

// Manual mode leaves the custom flags alone, while automatic and unlimited clear them; each method
// also calls its own seam once.
TEST_F(SpeedLimitMenuTest, ModeItemsClearTheCustomChoiceAndAskTheController)
{
    auto menu = makeMenu();
    defaults().setObject(true, "CustomDownloadSpeedSet");
    defaults().setObject(true, "CustomUploadSpeedSet");
    menu->limitSpeed();
    EXPECT_TRUE(defaults().boolForKey("CustomDownloadSpeedSet"));
    menu->autoSpeed();
    EXPECT_FALSE(defaults().boolForKey("CustomDownloadSpeedSet"));
    EXPECT_FALSE(defaults().boolForKey("CustomUploadSpeedSet"));
    // Set again because autoSpeed has just cleared it; otherwise the check after unlimSpeed would
    // pass even if that method did nothing.
    defaults().setObject(true, "CustomUploadSpeedSet");
    menu->unlimSpeed();
    EXPECT_FALSE(defaults().boolForKey("CustomUploadSpeedSet"));
    EXPECT_EQ(calls, (std::vector<std::string>{"limitSpeed", "autoSpeed", "unlimSpeed"}));
}

TEST_F(SpeedLimitMenuTest, AChosenCustomValueBecomesTheLimitAndRetitlesTheItem)
{
    std::vector<int> asked;
    // Captured by reference, so assigning a new answer later changes what the next prompt returns.
    int64_t answer = 2500;
    auto menu = makeMenu([&](int type) {
        asked.push_back(type);
        return answer;
    });
    QMenu* submenu = menu->menuDownloadSpeed()->menu();
    // Goes through trigger, so the connection from the action to the menu's handler is tested too.
    item(submenu, Kind::choose)->trigger();
    EXPECT_EQ(asked, std::vector<int>{0});
    EXPECT_EQ(defaults().integerForKey("CustomDownloadSpeed"), 2500);
    EXPECT_EQ(defaults().integerForKey("BandLimitationValue"), 2500);
    EXPECT_EQ(defaults().integerForKey("SpeedLimitType"), 1);
    EXPECT_TRUE(defaults().boolForKey("CustomDownloadSpeedSet"));
    EXPECT_EQ(item(submenu, Kind::custom)->text(), "2.50 MB/s");
    EXPECT_EQ(checked(*menu), std::vector<QString>{"2.50 MB/s"});
    EXPECT_EQ(downloadReports, 1);

    // Cancelled: nothing changes.
    answer = 0;
    // Moves the limit away from 2500 first. A cancelled prompt that applied the stored custom
    // speed again would then show up as 2500 instead of 20.
    item(submenu, Kind::value, 20)->trigger();
    item(submenu, Kind::choose)->trigger();
    EXPECT_EQ(defaults().integerForKey("BandLimitationValue"), 20);
    EXPECT_EQ(defaults().integerForKey("CustomDownloadSpeed"), 2500);
    EXPECT_EQ(checked(*menu), std::vector<QString>{"20 KB/s"});
}

TEST_F(SpeedLimitMenuTest, TheRealSheetAnswersTheTypedValueOrNothing)
{
    const struct {
        const char* what;
        // The speed stored beforehand, which the sheet offers as its start value; 0 makes it start
        // at 150.
        int64_t stored;
        // Null leaves the spin box untouched, so accepting returns the start value, 900 in that
        // case.
        const char* typed;
        bool ok;
        int64_t expectedStart, expected;
    } cases[] = {
        {"typed value", 0, "640", true, 150, 640},
        {"stored value kept", 900, nullptr, true, 900, 900},
        {"cancel", 900, "640", false, 900, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        defaults().setObject(c.stored, "CustomDownloadSpeed");
        // No speed is negative, so -1 at the end means the timer's function never read the spin
        // box.
        int64_t seenStart = -1;
        // Queued before the call below, which blocks until the sheet closes. The timer fires
        // inside the sheet's own event loop, when it is the active modal widget, and the captured
        // locals are still alive.
        QTimer::singleShot(0, [&] {
            auto* sheet = qobject_cast<CustomSpeedSheet*>(QApplication::activeModalWidget());
            ASSERT_TRUE(sheet);
            seenStart = sheet->spinBox()->value();
            if (c.typed) {
                // Without the selection the typed digits would join the start value instead of
                // replacing it.
                sheet->spinBox()->selectAll();
                QTest::keyClicks(sheet->spinBox(), c.typed);
            }
            auto* buttons = sheet->findChild<QDialogButtonBox*>();
            ASSERT_TRUE(buttons);
            // Picks the button by role, so the test does not depend on label texts or their
            // translation.
            for (QAbstractButton* button : buttons->buttons())
                if (buttons->buttonRole(button) == (c.ok ? QDialogButtonBox::AcceptRole : QDialogButtonBox::RejectRole))
                    button->click();
        });
        EXPECT_EQ(CustomSpeedSheet::chooseCustomSpeedForType(CustomSpeedSheet::download), c.expected);
        EXPECT_EQ(seenStart, c.expectedStart);
    }
}

} // namespace
