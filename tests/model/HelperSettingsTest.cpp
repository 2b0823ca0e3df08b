// The schedule helper's shared property list: one key changed in a file that is already there, the others kept;
// a file that is missing or not a dictionary is left alone.
#include "Model/Settings/HelperSettings.h"

#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Settings/WeekSchedule.h"
#include "Platform/PropertyList.h"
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

std::optional<std::string> contents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(HelperSettings, LivesInTheGroupContainer)
{
    TestSupport::TempDir home{"helper"};
    setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    EXPECT_EQ(HelperSettings::pathForSaveSettings(),
              std::filesystem::path(home.path()) / "com.tarvex.Kavo3.group" / "RVHelperSettings.plist");
}

TEST(HelperSettings, SetsOneKeyOnlyInAFileThatReadsAsADictionary)
{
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
            EXPECT_EQ(contents(file), c.file);
            continue;
        }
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
    Platform::Array& tuesday = *(*missingHour5.asArray())[2].asArray();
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
    const Platform::Dictionary stored{{"SpeedLimitSchedule", "kept"}, {"ScheduledTasksCount", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir folder{"helper"};
        const std::filesystem::path file =
            folder.writeFile("RVHelperSettings.plist", *Platform::propertyListXML(stored));

        EXPECT_EQ(HelperSettings::saveWeekDaysSettings(c.week, file), c.written);

        EXPECT_EQ((*HelperSettings::read(file))["SpeedLimitSchedule"], c.written ? c.week : Platform::Value("kept"));
    }
}

} // namespace
