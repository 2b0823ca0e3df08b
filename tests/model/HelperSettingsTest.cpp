// The schedule helper's shared property list: one key changed in a file that is already there, the others kept;
// a file that is missing or not a dictionary is left alone. The preferences' writer replaces the file but keeps
// its count of scheduled tasks and, when the settings hold no whole week, its week.
#include "Model/Settings/HelperSettings.h"

#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Settings/WeekSchedule.h"
#include "Platform/PropertyList.h"
#include "Platform/UserDefaults.h"
#include "ValuePrinter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

// Gives the file's exact bytes, or nullopt when it can't be opened, so that a missing file and an
// empty one compare as different.
std::optional<std::string> contents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    // Streaming an empty buffer sets the fail bit on `bytes`, but str() still gives an empty text,
    // which is what the empty-file case expects.
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(HelperSettings, LivesInTheGroupContainer)
{
    TestSupport::TempDir home{"helper"};
    // Must be set before the call below, whose result is built from it.
    setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    EXPECT_EQ(HelperSettings::pathForSaveSettings(),
              std::filesystem::path(home.path()) / "com.tarvex.Kavo3.group" / "RVHelperSettings.plist");
}

TEST(HelperSettings, SetsOneKeyOnlyInAFileThatReadsAsADictionary)
{
    // One day with one hour is no whole week. That doesn't matter here, because setValue has to
    // carry the other keys over unchanged.
    const Platform::Array week{Platform::Array{Platform::Dictionary{{"hour", 0}, {"state", 1}}}};
    const Platform::Dictionary stored{
        {std::string(kSchedulerEnabledKey), true}, {"SpeedLimitSchedule", week}, {"ScheduledTasksCount", 1}};
    const std::string storedXML = *Platform::propertyListXML(stored);
    const struct {
        std::string name;
        std::optional<std::string> file; // none: no file
        bool written;
    } cases[] = {
        {"no file yet", std::nullopt, false},
        {"an array", *Platform::propertyListXML(Platform::Array{1, 2}), false},
        {"not a property list", "<plist><dict><key>ScheduledTasksCount", false},
        {"an empty file", "", false},
        {"a dictionary", storedXML, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir folder{"helper"};
        const std::filesystem::path file = folder.pathOf("RVHelperSettings.plist");
        if (c.file)
            folder.writeFile("RVHelperSettings.plist", *c.file);

        EXPECT_EQ(HelperSettings::setValue(HelperSettings::kScheduledTasksCountKey, 5, file), c.written);

        if (!c.written) {
            // A refused write leaves the file byte for byte as it was, and a missing file is not
            // created: both sides are then nullopt.
            EXPECT_EQ(contents(file), c.file);
            continue;
        }
        // Only the count changes, from 1 to 5; the switch and the schedule must come back as
        // stored.
        Platform::Dictionary expected = stored;
        expected["ScheduledTasksCount"] = 5;
        EXPECT_EQ(Platform::Value(*HelperSettings::read(file)), Platform::Value(expected));
        // The helper reads it as XML.
        EXPECT_TRUE(Platform::readXMLPropertyList(file));
    }
}

TEST(HelperSettings, OnlyAWholeWeekReplacesTheStoredOne)
{
    WeekSchedule::States states{};
    states[2][13] = 1;
    const Platform::Value whole = WeekSchedule::weekValue(states);
    Platform::Value missingHour5 = whole;
    // asArray gives access to the array inside missingHour5, so the edits below change that value
    // itself.
    Platform::Array& tuesday = *(*missingHour5.asArray())[2].asArray();
    // Hour 5 goes and a second hour 23 is added, so the day keeps its number of entries. Counting
    // them would not find the gap; the hours themselves have to be checked.
    tuesday.erase(tuesday.begin() + 5);
    tuesday.push_back(Platform::Dictionary{{"hour", 23}, {"state", 0}});
    Platform::Value sixDays = whole;
    sixDays.asArray()->pop_back();
    const struct {
        std::string name;
        Platform::Value week;
        bool written;
    } cases[] = {
        {"a whole week", whole, true},
        {"a day missing hour 5", missingHour5, false},
        {"six days", sixDays, false},
    };
    // The stored schedule is a text rather than a week, so it can't be mistaken for any of the
    // weeks offered below.
    const Platform::Dictionary stored{{"SpeedLimitSchedule", "kept"}, {"ScheduledTasksCount", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir folder{"helper"};
        const std::filesystem::path file =
            folder.writeFile("RVHelperSettings.plist", *Platform::propertyListXML(stored));

        EXPECT_EQ(HelperSettings::saveWeekDaysSettings(c.week, file), c.written);

        // A refused week leaves the old entry in place.
        EXPECT_EQ((*HelperSettings::read(file))["SpeedLimitSchedule"], c.written ? c.week : Platform::Value("kept"));
    }
}

// The settings dictionary read from `file` while this lives.
struct SettingsIn {
    // `defaults` is read from the file before the body hands it to the settings singleton, so the
    // file must be written before this is constructed.
    explicit SettingsIn(const std::filesystem::path& file) : defaults(file)
    {
        KavoSettingsSingleton::setStores(defaults, nullptr);
    }
    // Runs before `defaults` is destroyed, so the singleton goes back to the standard store while
    // the temporary one still exists.
    ~SettingsIn() { KavoSettingsSingleton::setStores(Platform::UserDefaults::standardUserDefaults(), nullptr); }
    Platform::UserDefaults defaults;
};

TEST(HelperSettings, ThePreferencesWriteTheSwitchAndTheSettingsWeekKeepingTheCount)
{
    WeekSchedule::States states{};
    // One hour differs from the all-zero week in the file, so the result shows which of the two
    // was written.
    states[1][9] = 2;
    const Platform::Value settingsWeek = WeekSchedule::weekValue(states);
    const Platform::Value fileWeek = WeekSchedule::weekValue(WeekSchedule::States{});
    // A single day without hours: present, but not a whole week, so it must be treated like no
    // week at all.
    const Platform::Value damagedWeek = Platform::Array{Platform::Array{}};
    const std::string enabled(kSchedulerEnabledKey);
    // "Other" appears in no expected result: the file is rebuilt from the switch, the week and the
    // count, and other keys are lost.
    const std::string withCount = *Platform::propertyListXML(Platform::Dictionary{
        {enabled, false}, {"SpeedLimitSchedule", fileWeek}, {"ScheduledTasksCount", 3}, {"Other", "dropped"}});
    const Platform::Value none;
    const struct {
        std::string name;
        Platform::Value settingsWeek; // absent: the settings hold none
        std::optional<std::string> file; // none: neither the file nor its folder exists
        bool enabled;
        Platform::Value week, count; // written; absent: not there
    } cases[] = {
        {"no folder yet", settingsWeek, std::nullopt, true, settingsWeek, none},
        {"a dictionary with a count", settingsWeek, withCount, true, settingsWeek, 3},
        {"switched off", settingsWeek, withCount, false, settingsWeek, 3},
        {"an array", settingsWeek, *Platform::propertyListXML(Platform::Array{1}), true, settingsWeek, none},
        {"no week in the settings", none, withCount, true, fileWeek, 3},
        {"a damaged week in the settings", damagedWeek, withCount, true, fileWeek, 3},
        {"a damaged week and no file", damagedWeek, std::nullopt, true, none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir folder{"helper"};
        // An unrelated key keeps the settings dictionary from being empty in the case without a
        // week.
        Platform::Dictionary settings{{"MaxTaskActive", 5}};
        if (!c.settingsWeek.isAbsent())
            settings["SpeedLimitSchedule"] = c.settingsWeek;
        const std::filesystem::path defaultsFile = folder.writeFile(
            "defaults.plist", *Platform::propertyListXML(Platform::Dictionary{{"GeneralUserSettings", settings}}));
        // Declared after `folder`, so it is destroyed first and the stores are reset before the
        // scratch folder goes.
        const SettingsIn settingsIn(defaultsFile);
        // The group folder is made only together with a file, so in the cases without one saving
        // has to create the folder as well.
        const std::filesystem::path file = folder.pathOf("group/RVHelperSettings.plist");
        if (c.file)
            folder.writeFile("group/RVHelperSettings.plist", *c.file);

        // Saving succeeds in every case, even when the old file is an array or no usable week is
        // found; the week is then left out or taken from the file.
        EXPECT_TRUE(HelperSettings::saveScheduleSettings(c.enabled, file));

        const std::optional<Platform::Value> written = Platform::readXMLPropertyList(file);
        ASSERT_TRUE(written);
        // Starts from the switch alone and adds what the case names. For a damaged week over a
        // file with a count that gives the switch, the file's week and 3. Comparing whole
        // dictionaries also catches a key too many.
        Platform::Dictionary expected{{enabled, c.enabled}};
        if (!c.week.isAbsent())
            expected["SpeedLimitSchedule"] = c.week;
        if (!c.count.isAbsent())
            expected["ScheduledTasksCount"] = c.count;
        EXPECT_EQ(*written, Platform::Value(expected));
        // The switch has to be stored as a boolean, not as a number; this checks the type apart
        // from the comparison above.
        EXPECT_TRUE(Platform::lookup(written->toDictionary(), enabled).isBool());
    }
}

} // namespace
