#include "support/ui/UiFixture.h"

#include "UI/Intake/FtpFileListModel.h"
#include "UI/Intake/TickMenu.h"
#include "UI/Intake/UrlListModel.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace UiTest;

namespace {

Platform::Array groups()
{
    return {Platform::Dictionary{{"description", "video"}, {"extensions", Platform::Array{"mkv", "mp4"}}},
            Platform::Dictionary{{"description", "music"}, {"extensions", Platform::Array{"flac", "mp3"}}},
            Platform::Dictionary{{"description", "archives"}, {"extensions", Platform::Array{"tar", "zip"}}}};
}

Platform::Value link(const char* url)
{
    return Platform::Dictionary{{"url", url}};
}

std::vector<bool> ticks(const UrlListModel& model)
{
    std::vector<bool> shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown.push_back(model.isTicked(row));
    return shown;
}

// A zip, an upper-case video, a link without an extension and one whose host only looks like a file.
class UrlListModelTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        model.setUrlsList({link("http://h/a.zip"), link("http://h/b.MP4"), link("http://h/a.zip"),
                           link("http://h/dir/"), link("http://h.zip/")});
    }
    UrlListModel model{groups()};
};

TEST_F(UrlListModelTest, EachEntryOnceTickedWithItsExtension)
{
    ASSERT_EQ(model.rowCount(), 4);
    const Platform::Array list = model.validUrlList();
    const std::vector<std::pair<std::string, std::string>> expected{
        {"http://h/a.zip", "zip"}, {"http://h/b.MP4", "MP4"}, {"http://h/dir/", ""}, {"http://h.zip/", ""}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(list[i]["url"].toString(), expected[i].first);
        EXPECT_EQ(list[i]["pathExtension"].toString(), expected[i].second);
        EXPECT_TRUE(list[i]["Valid"].toBool());
    }
    EXPECT_EQ(model.titleText(), "Selected 4 of 4");
    // The same address with a title is another entry.
    model.setUrlsList({link("http://h/a.zip"), Platform::Dictionary{{"url", "http://h/a.zip"}, {"title", "A"}}});
    EXPECT_EQ(model.rowCount(), 2);
}

// The dialog hands the links over decoded, so a name may hold blanks and letters beyond ASCII.
TEST_F(UrlListModelTest, TheExtensionIsTheLastPathSegmentsEvenWithBlanksInTheName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/a b.iso", "iso"},  {"http://h/My File.iso", "iso"},
        {"http://h/café.iso", "iso"}, {"http://h/a b/c d.tar?x=y.zip#z.mp3", "tar"},
        {"http://h/a b/", ""},        {"http://h/.iso", ""},
    };
    for (const auto& [url, extension] : cases) {
        SCOPED_TRACE(url);
        model.setUrlsList({link(url)});
        EXPECT_EQ(model.validUrlList()[0]["pathExtension"].toString(), extension);
    }
    model.setUrlsList({link("http://h/My File.iso"), link("http://h/other.iso"), link("http://h/café.iso")});
    model.uncheckAll();
    model.search("iso");
    EXPECT_EQ(ticks(model), (std::vector<bool>{true, true, true}));
}

// Many links, most of them repeated: each is kept once, where it first came.
TEST_F(UrlListModelTest, RepeatedLinksKeepTheirFirstPlace)
{
    Platform::Array entries;
    std::vector<std::string> expected;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 500; ++i) {
            const int n = (i * 7 + round) % 500;
            entries.push_back(link(("http://h/f" + std::to_string(n) + ".zip").c_str()));
            if (round == 0)
                expected.push_back("http://h/f" + std::to_string(n) + ".zip");
        }
    // Same address, another title: its own entry, after the first of that address.
    entries.insert(entries.begin() + 1, Platform::Dictionary{{"url", "http://h/f0.zip"}, {"title", "T"}});
    expected.insert(expected.begin() + 1, "http://h/f0.zip");
    model.setUrlsList(entries);
    ASSERT_TRUE(waitUntil([&] { return !model.isFilling(); }, 30000));
    const Platform::Array list = model.validUrlList();
    ASSERT_EQ(list.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(list[i]["url"].toString(), expected[i]) << "at " << i;
    EXPECT_EQ(list[1]["title"].toString(), "T");
}

// A long list shows a slice at a time, a pass of the main loop between, so the window paints and answers while it
// fills; nothing may be chosen or ticked wholesale before the last entry is in, and then the list is whole, in
// order, each entry once.
TEST_F(UrlListModelTest, ALongListFillsASliceAtATimeAndArrivesWhole)
{
    constexpr int distinct = 20000;
    Platform::Array entries;
    std::vector<std::string> expected;
    // Every address twice, the repeats mixed in among the first ones.
    for (int i = 0; i < distinct; ++i) {
        expected.push_back("http://h/d" + std::to_string(i) + "/f.zip");
        entries.push_back(link(expected.back().c_str()));
        if (i % 2)
            entries.push_back(link(expected[i / 2].c_str()));
    }
    for (int i = distinct / 2; i < distinct; ++i)
        entries.push_back(link(expected[i].c_str()));
    int filled = 0;
    QObject::connect(&model, &UrlListModel::filled, [&] { ++filled; });

    model.setUrlsList(entries);
    const int first = model.rowCount();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, distinct);
    QCoreApplication::processEvents();
    EXPECT_GT(model.rowCount(), first);
    EXPECT_LT(model.rowCount(), distinct);
    ASSERT_TRUE(model.isFilling());
    EXPECT_FALSE(model.canDownload());
    for (const int tag : {TickMenu::selectAllTag, TickMenu::deselectAllTag, TickMenu::invertTag}) {
        SCOPED_TRACE(tag);
        EXPECT_FALSE(model.validateMenuItem(tag));
    }
    EXPECT_EQ(filled, 0);

    ASSERT_TRUE(waitUntil([&] { return !model.isFilling(); }, 60000));
    EXPECT_EQ(filled, 1);
    const Platform::Array list = model.validUrlList();
    ASSERT_EQ(list.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(list[i]["url"].toString(), expected[i]) << "at " << i;
    EXPECT_TRUE(model.canDownload());
    EXPECT_EQ(model.titleText(), "Selected 20000 of 20000");
    EXPECT_EQ(model.filterItems().back().title, "Archives (20000)");
}

// A list set while another still fills takes its place: nothing of the first one comes after it.
TEST_F(UrlListModelTest, ANewListTakesThePlaceOfOneStillFilling)
{
    Platform::Array entries;
    for (int i = 0; i < 20000; ++i)
        entries.push_back(link(("http://h/old" + std::to_string(i) + ".zip").c_str()));
    model.setUrlsList(entries);
    ASSERT_TRUE(model.isFilling());
    model.setUrlsList({link("http://h/new.mp4"), link("http://h/new.zip")});
    // Any slice of the first list still waiting has had its pass.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents();
    EXPECT_FALSE(model.isFilling());
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.titleText(), "Selected 2 of 2");
}

// A header click while the list fills sorts the whole of it, the entries that came after the click included.
TEST_F(UrlListModelTest, AHeaderClickWhileFillingSortsTheWholeList)
{
    Platform::Array entries;
    for (int i = 0; i < 20000; ++i)
        entries.push_back(link(("http://h/" + std::to_string(100000 + i) + ".zip").c_str()));
    model.setUrlsList(entries);
    ASSERT_TRUE(model.isFilling());
    model.sort(UrlListModel::UrlColumn, Qt::DescendingOrder);
    ASSERT_TRUE(waitUntil([&] { return !model.isFilling(); }, 60000));
    const Platform::Array list = model.validUrlList();
    ASSERT_EQ(list.size(), entries.size());
    EXPECT_EQ(list.front()["url"].toString(), "http://h/119999.zip");
    EXPECT_TRUE(std::is_sorted(list.rbegin(), list.rend(), [](const Platform::Value& a, const Platform::Value& b) {
        return a["url"].toString() < b["url"].toString();
    }));
}

TEST_F(UrlListModelTest, TheSearchTicksExactlyTheLinksOfTheNamedExtensions)
{
    const struct {
        const char* text;
        std::vector<bool> ticked;
    } cases[] = {
        {"zip", {true, false, false, false}},
        {"mp4, ZIP", {true, true, false, false}},
        {"", {false, false, false, false}},
        // Every character a link without an extension could match: still never ticked.
        {"http://h/dir/ h.zip zip mp4", {true, true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        model.checkAll();
        model.search(c.text);
        EXPECT_EQ(ticks(model), c.ticked);
    }
}

TEST_F(UrlListModelTest, GroupsCountTheirLinksAndAGroupWithoutOneIsDisabled)
{
    const std::vector<UrlListModel::FilterItem> items = model.filterItems();
    ASSERT_EQ(items.size(), 4u);
    const std::vector<std::pair<QString, bool>> expected{
        {"All files (4)", true}, {"Video (1)", true}, {"Music (0)", false}, {"Archives (1)", true}};
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].title, expected[i].first);
        EXPECT_EQ(items[i].enabled, expected[i].second);
    }
    // The group pop-up's items stay valid whatever the ticks.
    model.uncheckAll();
    EXPECT_TRUE(model.validateMenuItem(TickMenu::groupTag));
}

TEST_F(UrlListModelTest, TheFirstGroupAfterASearchTicksEveryLinkAndEmptiesTheSearch)
{
    EXPECT_EQ(model.selectFilter(3), "tar zip");
    EXPECT_EQ(ticks(model), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(model.selectFilter(0), "");
    EXPECT_EQ(ticks(model), (std::vector<bool>{true, true, true, true}));
}

TEST_F(UrlListModelTest, CommandsFollowTheTicks)
{
    const struct {
        const char* name;
        std::function<void(UrlListModel&)> act;
        bool download, selectAll, deselectAll;
        const char* title;
    } cases[] = {
        {"all ticked", [](UrlListModel& m) { m.checkAll(); }, true, false, true, "Selected 4 of 4"},
        {"none ticked", [](UrlListModel& m) { m.uncheckAll(); }, false, true, false, "Selected 0 of 4"},
        {"inverted from none", [](UrlListModel& m) { m.uncheckAll(), m.flip(1), m.invert(); }, true, true, true,
         "Selected 3 of 4"},
        // Without a selected row a double click names no row: nothing changes.
        {"flip of no row", [](UrlListModel& m) { m.uncheckAll(), m.flip(-1), m.flip(4); }, false, true, false,
         "Selected 0 of 4"},
        {"empty list", [](UrlListModel& m) { m.setUrlsList({}); }, false, false, false, "Selected 0 of 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.setUrlsList(
            {link("http://h/a.zip"), link("http://h/b.MP4"), link("http://h/dir/"), link("http://h.zip/")});
        c.act(model);
        EXPECT_EQ(model.canDownload(), c.download);
        EXPECT_EQ(model.validateMenuItem(TickMenu::selectAllTag), c.selectAll);
        EXPECT_EQ(model.validateMenuItem(TickMenu::deselectAllTag), c.deselectAll);
        EXPECT_EQ(model.validateMenuItem(TickMenu::invertTag), model.count() > 0);
        EXPECT_EQ(model.titleText(), c.title);
    }
}

TEST_F(UrlListModelTest, AHeaderClickSortsByAddressAndTheTicksTravelWithTheirLinks)
{
    model.flip(0);
    model.sort(UrlListModel::UrlColumn, Qt::DescendingOrder);
    const Platform::Array list = model.validUrlList();
    std::vector<std::string> urls;
    for (const Platform::Value& entry : list)
        urls.push_back(entry["url"].toString());
    EXPECT_EQ(urls, (std::vector<std::string>{"http://h/dir/", "http://h/b.MP4", "http://h/a.zip", "http://h.zip/"}));
    EXPECT_EQ(ticks(model), (std::vector<bool>{true, true, false, true}));
}

using FtpFileListModelTest = UiFixture;

TEST_F(FtpFileListModelTest, EveryFileStartsTickedAndShowsItsDateAndSize)
{
    FtpFileListModel model;
    const auto today = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    model.setFileList({Platform::Dictionary{{"filename", "a.iso"}, {"size", int64_t(1500000)}, {"date", today}},
                       Platform::Dictionary{{"filename", "b.txt"}, {"size", int64_t(512)}}});
    EXPECT_EQ(model.validFileList(), (std::vector<bool>{true, true}));
    EXPECT_EQ(model.index(0, FtpFileListModel::FilenameColumn).data().toString(), "a.iso");
    EXPECT_EQ(model.index(0, FtpFileListModel::SizeColumn).data().toString(), "1.50 MB");
    EXPECT_EQ(model.index(1, FtpFileListModel::SizeColumn).data().toString(), "512 B");
    EXPECT_TRUE(model.index(0, FtpFileListModel::DateColumn).data().toString().startsWith("Today, "));
    EXPECT_FALSE(model.index(1, FtpFileListModel::DateColumn).data().isValid());
}

TEST_F(FtpFileListModelTest, MenuItemsFollowTheTicksAndOtherTagsAreOff)
{
    const struct {
        const char* name;
        size_t files;
        std::function<void(FtpFileListModel&)> act;
        bool selectAll, deselectAll;
    } cases[] = {
        {"empty listing", 0, [](FtpFileListModel&) {}, false, false},
        {"all ticked", 2, [](FtpFileListModel&) {}, false, true},
        {"all unticked", 2, [](FtpFileListModel& m) { m.uncheckAll(); }, true, false},
        {"one unticked", 2, [](FtpFileListModel& m) { m.flip(1), m.flip(-1), m.flip(2); }, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FtpFileListModel model;
        Platform::Array files;
        for (size_t i = 0; i < c.files; ++i)
            files.push_back(Platform::Dictionary{{"filename", "f" + std::to_string(i)}, {"size", int64_t(1)}});
        model.setFileList(files);
        c.act(model);
        EXPECT_EQ(model.rowCount(), int(c.files));
        EXPECT_EQ(model.validateMenuItem(TickMenu::selectAllTag), c.selectAll);
        EXPECT_EQ(model.validateMenuItem(TickMenu::deselectAllTag), c.deselectAll);
        EXPECT_FALSE(model.validateMenuItem(TickMenu::invertTag));
        EXPECT_FALSE(model.validateMenuItem(TickMenu::groupTag));
    }
}

} // namespace
