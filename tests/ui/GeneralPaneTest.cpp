// The General pane over real widgets in a scratch home: what each control shows for the stored settings, and
// what an untouched or edited pane writes back.
#include "app/HomeFixture.h"

#include "Model/Settings/KavoSettingsSingleton.h"
#include "Platform/LoginItem.h"
#include "UI/Preferences/GeneralPane.h"
#include "UI/Preferences/PreferencesSeams.h"
#include "support/ui/UiFixture.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Platform::Value;

// A base rather than a member, and listed first below, so the application object exists before the
// rest of the fixture is built; Qt aborts when a widget is made without one.
struct WithWidgets {
    WithWidgets() { UiTest::application(); }
};

class GeneralPaneTest : private WithWidgets, public AppTests::HomeFixture {
protected:
    // The live dictionary itself, not a copy: what a test writes here is what the next open()
    // reads, and close() writes back into it.
    static Platform::Dictionary& shared() { return KavoSettingsSingleton::sharedSettingsDictionary(); }

    // A fresh pane filled from a copy of the live settings, as the window fills it.
    GeneralPane& open()
    {
        // Replaces the pane of an earlier open(), so pointers to that pane's widgets are dead
        // after this.
        pane = std::make_unique<GeneralPane>(seams);
        // Connected before the pane is filled, so that a signal sent by the filling itself would
        // be recorded too; the login test relies on it.
        QObject::connect(pane.get(), &GeneralPane::enableHelper, [this](bool on) { helperCalls.push_back(on); });
        pane->setupSettings(Platform::Dictionary(shared()));
        pane->show();
        return *pane;
    }
    // The pane written back into the live settings, as the window does at closing.
    void close() { pane->storeSettings(shared()); }

    PreferencesSeams seams;
    // What the pane told of the schedule helper's login item.
    std::vector<bool> helperCalls;
    std::unique_ptr<GeneralPane> pane;
};

TEST_F(GeneralPaneTest, ActiveDownloadPopUpsShowTheStoredCountAndStoreItClampedOrKept)
{
    struct Case {
        int64_t stored;
        const char* shown; // "" when no item is chosen
        int64_t storedAfterClose;
    };
    // A count with an item comes back as it was. Of those without one, 7 and 100 are kept, 0 and
    // -3 rise to 1, and 150 becomes 10 rather than 100.
    const Case cases[] = {
        {5, "5", 5},
        {25, "25", 25},
        // No item shows these: an untouched pop-up keeps what was stored, within 1..100.
        {7, "", 7},
        {100, "", 100},
        {0, "", 1},
        {-3, "", 1},
        {150, "", 10},
    };
    for (const char* key : {"MaxTaskActive", "MaxTaskUploadsActive"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(key) + " " + std::to_string(c.stored));
            shared()[key] = c.stored;
            open();
            QComboBox* list =
                std::string_view(key) == "MaxTaskActive" ? pane->maxActiveTasksPP() : pane->maxActiveUploads();
            EXPECT_EQ(list->count(), 9);
            EXPECT_EQ(list->currentText().toStdString(), c.shown);
            close();
            EXPECT_EQ(shared()[key], Value(c.storedAfterClose));
        }
    }

    // A count the user picks is stored, also after a stored count that had no item.
    shared()["MaxTaskActive"] = 7;
    open();
    pane->maxActiveTasksPP()->setCurrentIndex(pane->maxActiveTasksPP()->findText("15"));
    close();
    EXPECT_EQ(shared()["MaxTaskActive"], Value(15));
}

TEST_F(GeneralPaneTest, UserAgentPopUpChoosesTheStoredIndexOrTheDefault)
{
    const Platform::Array nine = Platform::lookup(shared(), "UserAgentArrayRepresentation").toArray();
    ASSERT_EQ(nine.size(), 9u);
    const Platform::Array five(nine.begin(), nine.begin() + 5);
    struct Case {
        const char* name;
        Platform::Array names;
        int64_t type;
        int shown;
        int64_t storedAfterClose;
    };
    // The default is index 7, taken for a negative index and for one greater than the count: with
    // nine names, -1 and 10 both give 7. An index equal to the count, 9, is let through and finds
    // no item. With five names the default itself has no item, so -1 stays stored.
    const Case cases[] = {
        {"an item", nine, 3, 3, 3},
        {"negative", nine, -1, 7, 7},
        {"beyond the count", nine, 10, 7, 7},
        // One past the last name has no item, and nothing is chosen; the stored index stays.
        {"the count", nine, 9, -1, 9},
        {"the default beyond a short list", five, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shared()["UserAgentArrayRepresentation"] = c.names;
        shared()["UserAgentType"] = c.type;
        open();
        ASSERT_EQ(pane->userAgent()->count(), int(c.names.size()));
        EXPECT_EQ(pane->userAgent()->itemText(1).toStdString(), c.names[1].toString());
        EXPECT_EQ(pane->userAgent()->currentIndex(), c.shown);
        close();
        EXPECT_EQ(shared()["UserAgentType"], Value(c.storedAfterClose));
    }

    // The last case left the list of five in the settings; index 7 needs the nine back.
    shared()["UserAgentArrayRepresentation"] = nine;
    shared()["UserAgentType"] = 7;
    open();
    pane->userAgent()->setCurrentIndex(2);
    close();
    EXPECT_EQ(shared()["UserAgentType"], Value(2));
}

TEST_F(GeneralPaneTest, OurOwnAgentsNameIsShownAndSavedAsKavoAtOnce)
{
    struct Case {
        const char* first;
        const char* shownAndSaved;
    };
    // A first name that begins with Kavo is cut to that word, so Kavorka is too, while My Kavo
    // does not begin with it and stays.
    const Case cases[] = {{"Kavo 3.2.1", "Kavo"}, {"Kavorka", "Kavo"}, {"Kavo", "Kavo"}, {"My Kavo", "My Kavo"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        shared()["UserAgentArrayRepresentation"] = Platform::Array{c.first, "Safari Mac OS X"};
        // Puts the long name into user defaults first, so the short one found there later must
        // have been written by opening the pane.
        KavoSettingsSingleton::save();
        open();
        EXPECT_EQ(pane->userAgent()->itemText(0).toStdString(), c.shownAndSaved);
        // Saved before the window closes.
        const Value stored = defaults().objectForKey("GeneralUserSettings");
        const Value saved = stored["UserAgentArrayRepresentation"];
        EXPECT_EQ(saved, Value(Platform::Array{c.shownAndSaved, "Safari Mac OS X"}));
        EXPECT_EQ(shared()["UserAgentArrayRepresentation"], saved);
    }
}

TEST_F(GeneralPaneTest, HiddenAllCompletePopUpCarriesTheActionThrough)
{
    struct Case {
        const char* name;
        Value action;
        Value enabled;
        int shown;
        int64_t storedAction;
        bool storedEnabled;
    };
    // The switch decides before the action: when it is off or was never set, entry 3 is chosen and
    // 3 is stored, even over a stored 1. When it is on, 1 and 2 pick their entries, and 7, which
    // has none, survives with its switch.
    const Case cases[] = {
        {"sleep", 1, true, 1, 1, true},
        {"quit", 2, true, 2, 2, true},
        {"sleep while off", 1, false, 3, 3, false},
        {"never set", Value(), Value(), 3, 3, false},
        // No item for it: kept as it was.
        {"unknown action", 7, true, -1, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared first, because an absent value in a case means no key at all, and the previous
        // case's value would otherwise remain.
        shared().erase("AllTasksCompleteAction");
        shared().erase("AllTasksCompleteActionEnabled");
        if (!c.action.isAbsent())
            shared()["AllTasksCompleteAction"] = c.action;
        if (!c.enabled.isAbsent())
            shared()["AllTasksCompleteActionEnabled"] = c.enabled;
        open();
        EXPECT_TRUE(pane->btnOnAllTasksCompleteAction()->isHidden());
        EXPECT_EQ(pane->btnOnAllTasksCompleteAction()->count(), 4);
        EXPECT_EQ(pane->btnOnAllTasksCompleteAction()->currentIndex(), c.shown);
        close();
        EXPECT_EQ(shared()["AllTasksCompleteAction"], Value(c.storedAction));
        EXPECT_EQ(shared()["AllTasksCompleteActionEnabled"], Value(c.storedEnabled));
    }
}

TEST_F(GeneralPaneTest, CheckBoxesShowTheirKeysAndStoreWhatTheUserLeft)
{
    struct Box {
        const char* key;
        // A pointer to the getter lets one loop drive each box through the same steps.
        QCheckBox* (GeneralPane::*box)() const;
    };
    const Box boxes[] = {{"ShowNewTaskWindow", &GeneralPane::chkShowNewTask},
                         {"SwitchToAllTasks", &GeneralPane::chkSwitchToAllTasks}};
    for (const Box& b : boxes) {
        for (bool stored : {true, false}) {
            SCOPED_TRACE(std::string(b.key) + (stored ? " on" : " off"));
            shared()[b.key] = stored;
            open();
            QCheckBox* box = (pane.get()->*b.box)();
            EXPECT_EQ(box->isChecked(), stored);
            close();
            EXPECT_EQ(shared()[b.key], Value(stored));
            // close() only stores and keeps the pane alive, so the same box can be clicked and
            // stored a second time.
            QTest::mouseClick(box, Qt::LeftButton);
            close();
            EXPECT_EQ(shared()[b.key], Value(!stored));
        }
    }

    // The statistics switch lives in user defaults, on while it was never answered.
    defaults().removeObjectForKey("SendQuenlo");
    // With the key gone the box must come up ticked; the click then stores an explicit false,
    // which the next open() has to show.
    open();
    EXPECT_TRUE(pane->btnSendStatistic()->isChecked());
    QTest::mouseClick(pane->btnSendStatistic(), Qt::LeftButton);
    close();
    EXPECT_EQ(defaults().objectForKey("SendQuenlo"), Value(false));
    open();
    EXPECT_FALSE(pane->btnSendStatistic()->isChecked());
}

TEST_F(GeneralPaneTest, OpenAtLoginShowsOurAutostartEntryAndKeepsTheHelperWhileEitherBoxIsOn)
{
    const std::filesystem::path entry = Platform::LoginItem::entryPath();
    // The test creates and deletes this file, so it stops here unless the path begins with the
    // scratch home; otherwise a real autostart entry could be lost. Searching backwards from
    // position 0 can match only at the start.
    ASSERT_EQ(entry.string().rfind(home.path(), 0), 0u) << entry;

    // Stored "on" without an entry: the box tells the truth.
    shared()["StartAtLogin"] = true;
    open();
    EXPECT_FALSE(pane->chkStartAtLogin()->isChecked());
    EXPECT_FALSE(pane->isStartAtLoginChecked());

    std::filesystem::create_directories(entry.parent_path());
    std::ofstream(entry) << "[Desktop Entry]\n";
    // Now the reverse, an entry without the stored flag: the box follows the entry, and closing
    // brings the stored value into line with it.
    shared()["StartAtLogin"] = false;
    open();
    EXPECT_TRUE(pane->chkStartAtLogin()->isChecked());
    EXPECT_TRUE(pane->isStartAtLoginChecked());
    close();
    EXPECT_EQ(shared()["StartAtLogin"], Value(true));

    struct Case {
        bool entryBefore;
        bool scheduler;
        bool helper;
    };
    // The click flips the box, so the helper is wanted when the box was off before or the
    // scheduler is on. Only the third case, box on before and no scheduler, gives false.
    const Case cases[] = {{false, false, true}, {false, true, true}, {true, false, false}, {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entryBefore ? "box on" : "box off") + (c.scheduler ? ", scheduler on" : ""));
        std::filesystem::remove(entry);
        if (c.entryBefore)
            std::ofstream(entry) << "[Desktop Entry]\n";
        helperCalls.clear();
        seams.isSchedulerChecked = [&] { return c.scheduler; };
        open();
        EXPECT_TRUE(helperCalls.empty()) << "filling the box must not switch the helper";
        QTest::mouseClick(pane->chkStartAtLogin(), Qt::LeftButton);
        // One click must give exactly one call: a missing or repeated signal changes the length of
        // the vector and fails.
        EXPECT_EQ(helperCalls, std::vector<bool>{c.helper});
        EXPECT_EQ(pane->isStartAtLoginChecked(), !c.entryBefore);
    }
}

TEST_F(GeneralPaneTest, AnUntouchedPaneChangesOnlyTheKeysItAlwaysWritesAndShowsNoUnsavedField)
{
    // These are values that closing leaves alone: 7 has no item but lies within 1..100, the
    // all-complete action is switched on, since off would be stored as 3, and StartAtLogin is off,
    // as fits a home without an autostart entry.
    shared()["MaxTaskActive"] = 7;
    shared()["MaxTaskUploadsActive"] = 3;
    shared()["UserAgentType"] = 4;
    shared()["errorRetryCount"] = 12;
    shared()["MinBytesPerNewThread"] = 64;
    shared()["TimerUpdateVal"] = 3;
    shared()["GlobalMaxConnections"] = 40;
    shared()["AllTasksCompleteAction"] = 2;
    shared()["AllTasksCompleteActionEnabled"] = true;
    shared()["StartAtLogin"] = false;
    // Has to be a copy, as shared() gives the live dictionary that close() is about to write.
    const Platform::Dictionary before = shared();

    open();
    // Retries, the minimum per connection, the update interval and the connection limit were never stored
    // from here: no field offers them.
    EXPECT_TRUE(pane->findChildren<QAbstractSpinBox*>().isEmpty());
    EXPECT_TRUE(pane->findChildren<QLineEdit*>().isEmpty());
    EXPECT_EQ(pane->paneHeight(), 275) << "no agent is installed";
    close();
    EXPECT_EQ(shared(), before);
}

} // namespace
