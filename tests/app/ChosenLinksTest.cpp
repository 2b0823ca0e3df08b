// The links ticked in the URL-list window, read out of its list a slice at a time.
#include "App/Intake/ChosenLinks.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

Platform::Value entry(const std::string& url, bool ticked, const std::string& title = {})
{
    Platform::Dictionary fields{{"url", url}, {"Valid", ticked}};
    if (!title.empty())
        fields.emplace("title", title);
    return fields;
}

TEST(ChosenLinksTest, TheTickedAddressesComeEachOnceInTheListsOrderOverEverySlice)
{
    constexpr size_t slice = ChosenLinks::entriesPerSlice;
    struct Case {
        const char* name;
        Platform::Array entries;
        std::vector<std::string> chosen;
    };
    std::vector<Case> cases = {
        {"ticked and not",
         {entry("http://a/1", true), entry("http://a/2", false), entry("http://a/3", true)},
         {"http://a/1", "http://a/3"}},
        // The window keeps an address twice when the titles differ: it is downloaded once, in its first place.
        {"one address under two titles",
         {entry("http://a/1", true, "one"), entry("http://a/2", true), entry("http://a/1", true, "other")},
         {"http://a/1", "http://a/2"}},
        {"the first of two unticked, the second ticked",
         {entry("http://a/1", false), entry("http://a/1", true)},
         {"http://a/1"}},
        {"an entry without an address",
         {Platform::Dictionary{{"Valid", true}}, entry("http://a/1", true)},
         {"http://a/1"}},
        {"nothing", {}, {}},
    };
    // A long list: every address twice, the repeat a slice and more behind.
    Case longList{"a list over several slices", {}, {}};
    for (size_t i = 0; i < 2 * slice + 7; ++i) {
        const std::string url = "http://a/long/" + std::to_string(i);
        longList.entries.push_back(entry(url, i % 3 != 0));
        if (i % 3 != 0)
            longList.chosen.push_back(url);
    }
    for (size_t i = 0; i < 2 * slice + 7; ++i)
        longList.entries.push_back(entry("http://a/long/" + std::to_string(i), true));
    for (size_t i = 0; i < 2 * slice + 7; i += 3)
        longList.chosen.push_back("http://a/long/" + std::to_string(i));
    cases.push_back(std::move(longList));

    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t slices = std::max<size_t>(1, (c.entries.size() + slice - 1) / slice);
        ChosenLinks chosen(std::move(c.entries));
        for (size_t i = 1; i < slices; ++i)
            ASSERT_FALSE(chosen.readSlice()) << "read whole after " << i << " slices";
        ASSERT_TRUE(chosen.readSlice());
        EXPECT_EQ(chosen.take(), c.chosen);
    }
}

} // namespace
