// The files of finished downloads are placed by a thread of their own: a quit while many wait loses none of them,
// nothing is handed back once the placer is gone, and what is handed back takes turns of the main loop with its
// other long works.
#include "App/Session/FinishedFiles.h"

#include "EveryTurn.h"
#include "HomeFixture.h"
#include "support/QtEventLoop.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <fstream>
#include <memory>
#include <numeric>
#include <set>
#include <sstream>
#include <thread>

namespace AppTests {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The name of the i-th file of a test, placed with the id i + 1.
std::string nameOf(int i)
{
    return "f" + std::to_string(i) + ".bin";
}

// Puts `files` finished downloads in their packages in `downloads` and hands their placements over.
void placeFiles(FinishedFiles& placer, const fs::path& downloads, int files)
{
    for (int i = 0; i < files; ++i) {
        const std::string name = nameOf(i);
        const fs::path package = downloads / (name + ".kavo");
        fs::create_directories(package);
        std::ofstream(package / name, std::ios::binary) << "content of " << name;
        placer.place({uint32_t(i + 1), FinishedFiles::Kind::file, package, name, downloads / name, true, {}});
    }
}

class FinishedFilesTest : public ::testing::Test {
protected:
    FinishedFilesTest()
    {
        application();
        fs::create_directories(downloads);
    }
    static constexpr int files = 300;
    const TestSupport::TempDir home{"finished-files"};
    const fs::path downloads = home.pathOf("Downloads");
};

TEST_F(FinishedFilesTest, AQuitWithPlacementsWaitingLeavesEachFileWholeInItsPlaceOrInItsPackage)
{
    auto handed = std::make_shared<size_t>(0);
    {
        FinishedFiles placer(home.pathOf("Removing"),
                             [handed](std::vector<FinishedFiles::Placed> placed) { *handed += placed.size(); });
        placeFiles(placer, downloads, files);
    }
    size_t placed = 0;
    for (int i = 0; i < files; ++i) {
        const std::string name = nameOf(i);
        SCOPED_TRACE(name);
        const fs::path inPlace = downloads / name;
        const fs::path inPackage = downloads / (name + ".kavo") / name;
        EXPECT_NE(fs::exists(inPlace), fs::exists(inPackage));
        EXPECT_EQ(contentOf(fs::exists(inPlace) ? inPlace : inPackage), "content of " + name);
        placed += fs::exists(inPlace);
    }
    RecordProperty("placed before the quit", int(placed));
    QCoreApplication::processEvents();
    EXPECT_EQ(*handed, 0u);
}

// At quit every file already in its place is handed back before the store is saved, and no other is placed until the
// main loop turns again (a quit the user cancels goes on placing).
TEST_F(FinishedFilesTest, AQuitHandsBackEveryFileInItsPlaceAndPlacesNoOtherMeanwhile)
{
    std::set<std::string> handed;
    FinishedFiles placer(home.pathOf("Removing"), [&](std::vector<FinishedFiles::Placed> placed) {
        for (const FinishedFiles::Placed& file : placed)
            handed.insert(file.destination.filename().string());
    });
    placeFiles(placer, downloads, files);
    const auto inPlace = [&] {
        std::set<std::string> names;
        for (int i = 0; i < files; ++i)
            if (fs::exists(downloads / nameOf(i)))
                names.insert(nameOf(i));
        return names;
    };
    // Some placed (in order), without a turn of the main loop to hand them back.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(downloads / nameOf(9)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    placer.handOverMade();
    const std::set<std::string> placedAtQuit = inPlace();
    EXPECT_EQ(handed, placedAtQuit);
    RecordProperty("placed before the quit", int(placedAtQuit.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(inPlace(), placedAtQuit) << "placed while held";
    ASSERT_TRUE(TestSupport::runLoopUntil([&] { return handed.size() == size_t(files); })) << handed.size();
}

TEST_F(FinishedFilesTest, WhatIsPlacedIsHandedBackInOrderInTurnsNoOtherLongWorkTook)
{
    std::vector<uint32_t> handed;
    std::set<uint64_t> turns;
    FinishedFiles placer(home.pathOf("Removing"), [&](std::vector<FinishedFiles::Placed> placed) {
        turns.insert(Platform::LoopTurns::current());
        for (const FinishedFiles::Placed& file : placed) {
            EXPECT_EQ(file.outcome, FinishedFiles::Outcome::placed) << file.reason;
            handed.push_back(file.uid);
        }
    });
    EveryTurn other;
    placeFiles(placer, downloads, files);
    ASSERT_TRUE(TestSupport::runLoopUntil([&] { return handed.size() >= size_t(files); })) << handed.size();
    other.stop();
    std::vector<uint32_t> expected(files);
    std::iota(expected.begin(), expected.end(), 1u);
    EXPECT_EQ(handed, expected);
    EXPECT_FALSE(other.ran.empty());
    for (const uint64_t turn : turns)
        EXPECT_FALSE(other.ran.contains(turn)) << "turn " << turn;
}

} // namespace
} // namespace AppTests
