// Whatever sits at the settings path, the helper neither wakes Kavo on it nor crashes, says what is wrong once
// per content rather than once a second, and acts on the next good content within the same hour.
#include "HelperFixture.h"

#include "support/CraftedPropertyList.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>

namespace {

using TestSupport::CraftedPropertyList;

// The reference points into the dictionary passed in, so erasing or changing an hour through it
// edits that dictionary in place. Index 2 is Tuesday because days count from Sunday = 0.
Platform::Value& tuesdayHours(Platform::Dictionary& dictionary)
{
    return (*dictionary["SpeedLimitSchedule"].asArray())[2];
}

TEST_F(HelperFixture, DamagedFilesWakeNobodyAndAreToldOncePerContent)
{
    // Tuesday 13:00 marked; a damage that moved cells would show as a wake-up.
    const Platform::Dictionary good = settings({{2, 13, 1}, {2, 14, 1}});
    // Works on a copy of the good settings, so one damage does not carry into the next case and
    // the good content can still be written after each of them.
    const auto damaged = [&good](const std::function<void(Platform::Dictionary&)>& damage) {
        Platform::Dictionary dictionary = good;
        damage(dictionary);
        return *Platform::propertyListXML(dictionary);
    };
    const std::string goodXML = *Platform::propertyListXML(good);
    CraftedPropertyList binary;
    // The second letter of this key is U+0441, the Cyrillic one that looks like a Latin c. Typed
    // with a Latin c it would be a different key.
    const uint64_t key = binary.add(CraftedPropertyList::utf16(u"S\u0441hedulerEnabled"));
    const uint64_t on = binary.add(CraftedPropertyList::boolean(true));
    binary.add(CraftedPropertyList::dictionary({key}, {on}));

    // The fault is a substring looked for in the single line told. The case over 1 MiB cuts the
    // last 9 characters, the length of "</plist>" and its newline, and puts the padding before a
    // new closing tag, so that its size is what is wrong and not its form.
    const struct {
        std::string name;
        std::function<void()> make;
        std::string fault; // in the one line
    } cases[] = {
        {"no file", [] {}, "not read"},
        {"a folder", [this] { std::filesystem::create_directory(file); }, "not read"},
        {"a fifo with no writer", [this] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, "not read"},
        {"over 1 MiB",
         [&] { writeBytes(goodXML.substr(0, goodXML.size() - 9) + std::string(1 << 20, ' ') + "</plist>\n"); },
         "not read"},
        {"not a property list", [this] { writeBytes("SсhedulerEnabled=1\n"); }, "no XML property list"},
        {"a binary list", [&] { writeBytes(binary.bytes(2)); }, "no XML property list"},
        {"an array at the root", [this] { writeBytes(*Platform::propertyListXML(Platform::Array{1})); }, "root"},
        {"six days", [&] { writeBytes(damaged([](auto& d) { d["SpeedLimitSchedule"].asArray()->pop_back(); })); },
         "the week has 6 days"},
        {"state as text",
         [&] {
             // Hour 13 is the marked cell, so the text stands exactly where the wake-up would be
             // decided.
             writeBytes(damaged([](auto& d) { (*tuesdayHours(d).asArray())[13].asDictionary()->at("state") = "1"; }));
         },
         "day 2 position 13"},
        {"a day of hours 0-22", [&] { writeBytes(damaged([](auto& d) { tuesdayHours(d).asArray()->pop_back(); })); },
         "day 2 has 23 hours"},
        {"Tuesday lacking hour 5: position 13 holds hour 14",
         [&] {
             // With hour 5 erased, hours 6 to 23 move down one place, and the extra hour 23 brings
             // the count back to 24. A check of the length alone would pass this day; the first
             // mismatch is position 5, which now holds hour 6.
             writeBytes(damaged([](auto& d) {
                 Platform::Array& hours = *tuesdayHours(d).asArray();
                 hours.erase(hours.begin() + 5);
                 hours.push_back(Platform::Dictionary{{"hour", 23}, {"state", 0}});
             }));
         },
         "day 2 position 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left a folder, a fifo or a plain file here; remove_all clears
        // them all and accepts a path that does not exist.
        std::filesystem::remove_all(file);
        lines.clear();
        running = false;
        c.make();
        // The loop variable is a reference into the array, so the subtraction gives the case's
        // index. One helper serves the whole loop, and the index moves each case to a Tuesday of
        // its own: case 0 runs on 15 December at 13:00, case 1 on 22 December.
        const Platform::Date hour = at(2026, 12, 15, 13, 0, 0) + std::chrono::days(7 * (&c - cases));
        // Three ticks a second apart read the same content, so a line told per tick would make
        // three lines where one is expected.
        for (int second = 0; second < 3; ++second) {
            now = hour + std::chrono::seconds(second);
            helper->tick();
        }
        EXPECT_EQ(wakeUps(), 0);
        // An assertion that stops the test, because front() on an empty vector is undefined.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines.front().find(c.fault), std::string::npos) << lines.front();

        // The next good content acts, in the same minute.
        std::filesystem::remove_all(file);
        // The clock still stands at 13:00:02 of the same Tuesday, and running is false, so the
        // wake-up shows as an opened URL and not as a post.
        write(good);
        helper->tick();
        EXPECT_EQ(opened, std::vector<std::string>{"rstkp://?scheduleState=1"});
        // wakeUps() counts this vector, so a URL left in it would fail the next case's check for
        // zero.
        opened.clear();
    }
}

// The lines are not cleared between ticks, so the expected numbers are running totals. The last
// tick returns to the first content and must add a third line: a fault is compared with the
// content just before it, not with all those seen so far.
TEST_F(HelperFixture, AFaultIsToldAgainOnlyWhenTheContentChanges)
{
    now = at(2026, 12, 15, 10, 30, 0);
    const std::string first = "first damage", second = "second damage";
    const struct {
        std::string bytes;
        size_t lines; // so far
    } ticks[] = {{first, 1}, {first, 1}, {second, 2}, {second, 2}, {first, 3}};
    for (const auto& tick : ticks) {
        writeBytes(tick.bytes);
        helper->tick();
        EXPECT_EQ(lines.size(), tick.lines);
        now += std::chrono::seconds(1);
    }
}

} // namespace
