// The built program Kavo in a scratch home: it writes its files, quits on SIGTERM, goes on with a download that
// a signal interrupted, brings a damaged store back from its backup, and keeps each logged text on its line.
#include "ProgramFixture.h"

#include "Model/Records/TaskStates.h"
#include "Model/Records/TaskWrapper.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "support/NginxPeer.h"
#include "support/TestData.h"

#include <fstream>
#include <map>
#include <regex>
#include <sys/stat.h>

namespace AppTests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using KavoProgramTest = ProgramFixture;

TEST_F(KavoProgramTest, AFreshHomeGetsItsStoreBackupDefaultsAndLogAndSigtermQuitsWithZero)
{
    KavoProcess kavo;
    waitUntilLaunched(1);
    quit(kavo);
    EXPECT_TRUE(fs::is_regular_file(storeFile()));
    EXPECT_TRUE(fs::is_regular_file(backupFile()));
    const Platform::UserDefaults written(Platform::UserDefaults::fileForDomain("com.tarvex.Kavo3"));
    EXPECT_TRUE(written.objectForKey("GeneralUserSettings").isDictionary());
    EXPECT_EQ(written.integerForKey("BandLimitationValue"), 100);
    struct stat status {};
    ASSERT_EQ(::stat(logFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(logCount("quit requested by signal 15"), 1u);
    // The fixture gives it no session bus.
    EXPECT_EQ(logCount("running alone"), 1u);
}

TEST_F(KavoProgramTest, ASecondKavoOnTheSameFoldersSaysSoAndEndsWithoutTouchingTheStore)
{
    KavoProcess first;
    waitUntilLaunched(1);
    KavoProcess second;
    EXPECT_EQ(second.wait(30s), std::optional<int>(2));
    EXPECT_EQ(logCount("launched with"), 1u);
    EXPECT_EQ(logCount("is in use by another Kavo"), 1u);
    quit(first);
}

TEST_F(KavoProgramTest, ADownloadInterruptedBySigtermOrSigkillGoesOnAtTheNextStartToTheRightBytes)
{
    constexpr uint64_t size = 2 << 20;
    for (int interruption : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(interruption == SIGTERM ? "SIGTERM" : "SIGKILL");
        fs::remove_all(supportFolder());
        fs::remove_all(downloads());
        fs::remove(logFile());
        // Slow enough that a loaded machine ends the first run long before the file is whole: about 16 s for
        // the two connections.
        TestSupport::NginxOptions throttled;
        throttled.limitRate = "64k";
        TestSupport::NginxPeer nginx(throttled);
        const std::string source = nginx.putRandomFile("file.bin", size, 7);

        {
            KavoProcess kavo({nginx.httpUrl("/file.bin")});
            waitUntilLaunched(1);
            // The segment map the package keeps says how far the download got.
            ASSERT_TRUE(waitFor(
                [&] {
                    const auto package = findInDownloads("file.bin.kavo");
                    const auto map = package ? TaskWrapper(*package).readDownloadMap(size) : std::nullopt;
                    int64_t left = 0;
                    for (const DownloadNode& node : map.value_or(std::vector<DownloadNode>{{0, int64_t(size)}}))
                        left += node.length;
                    return left < int64_t(size) * 3 / 4;
                },
                30s));
            kavo.signal(interruption);
            EXPECT_EQ(kavo.wait(60s), std::optional<int>(interruption == SIGTERM ? 0 : 128 + SIGKILL));
        }
        ASSERT_FALSE(findInDownloads("file.bin")) << "not finished before the interruption";
        // nginx logs each request once its connection has ended.
        const size_t before = nginx.accessLog(1).size();

        KavoProcess kavo;
        waitUntilLaunched(1);
        std::optional<fs::path> done;
        ASSERT_TRUE(waitFor(
            [&] {
                done = findInDownloads("file.bin");
                return done && fs::file_size(*done) == size && !findInDownloads("file.bin.kavo");
            },
            60s));
        quit(kavo);
        EXPECT_EQ(TestSupport::FileSha256Hex(done->string()), TestSupport::FileSha256Hex(source));
        // The second run asks for what is left, past 0. Its resumed connection first checks the file with an
        // unranged request that it drops after the headers.
        const std::vector<std::string> log = nginx.accessLog(before + 1);
        const std::regex request("^GET /file.bin [0-9]+ ([0-9]+) range=\"(bytes=([0-9]+)-)?");
        size_t resumed = 0;
        size_t probes = 0;
        for (size_t i = before; i < log.size(); ++i) {
            std::smatch match;
            ASSERT_TRUE(std::regex_search(log[i], match, request)) << log[i];
            if (match[2].matched) {
                EXPECT_GT(std::stoull(match[3]), 0u) << log[i];
                ++resumed;
            } else {
                EXPECT_LT(std::stoull(match[1]), size / 4) << "the whole file again: " << log[i];
                ++probes;
            }
        }
        EXPECT_LE(probes, 1u);
        EXPECT_GE(resumed, 1u);
    }
}

// Killed while many small downloads end one after another: a task the store says is finished has its file whole
// where the store says, and the next start finishes every task the store holds without fetching a finished one
// again or leaving any file less than whole.
TEST_F(KavoProgramTest, AKillAmidManyEndingDownloadsKeepsEveryFinishedTaskFinishedAndEveryFileWhole)
{
    constexpr size_t count = 200;
    TestSupport::NginxPeer nginx;
    std::map<std::string, std::string> sources; // name -> its hash
    std::vector<std::string> urls;
    for (size_t i = 0; i < count; ++i) {
        const std::string name = "small-" + std::to_string(i) + ".bin";
        sources[name] = TestSupport::FileSha256Hex(nginx.putRandomFile(name, 20, i + 1));
        urls.push_back(nginx.httpUrl("/" + name));
    }
    const auto inPlace = [&](const auto& names) {
        size_t done = 0;
        for (const auto& [name, _] : names)
            done += findInDownloads(name).has_value();
        return done;
    };
    struct Stored {
        bool finished;
        fs::path file;
        bool operator==(const Stored&) const = default;
    };
    // By file name; read only while no Kavo runs.
    const auto stored = [&] {
        std::string error;
        auto context =
            Platform::ObjectContext::open(storeFile(), KavoModel::model(), Platform::StoreOptions::standard(), &error);
        EXPECT_TRUE(context) << error;
        std::map<std::string, Stored> tasks;
        if (!context)
            return tasks;
        for (const auto& task : context->fetch<RVTask>(RVTask::entityName)) {
            const fs::path file = task->targetFilePath().value_or("");
            tasks[file.filename()] = {task->stateValue() == TaskState::finished, file};
        }
        return tasks;
    };
    {
        KavoProcess kavo(urls);
        waitUntilLaunched(1);
        ASSERT_TRUE(waitFor([&] { return inPlace(sources) >= count / 5; }, 120s));
        kavo.signal(SIGKILL);
        EXPECT_EQ(kavo.wait(60s), std::optional<int>(128 + SIGKILL));
    }
    // Links not yet taken into the list when the kill came are gone with it.
    const std::map<std::string, Stored> before = stored();
    std::set<std::string> finishedBefore;
    for (const auto& [name, task] : before) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(sources.contains(name));
        if (!task.finished)
            continue;
        finishedBefore.insert(name);
        ASSERT_TRUE(fs::is_regular_file(task.file));
        EXPECT_EQ(TestSupport::FileSha256Hex(task.file.string()), sources.at(name));
    }
    const size_t requestsBefore = nginx.accessLog().size();

    // A task that was not yet stored finished when the kill came, its file already in place and its package gone,
    // is fetched again: its package shows until it ends.
    const auto packages = [&] {
        size_t left = 0;
        for (const auto& [name, _] : before)
            left += findInDownloads(name + ".kavo").has_value();
        return left;
    };
    KavoProcess kavo;
    waitUntilLaunched(2);
    ASSERT_TRUE(waitFor([&] { return inPlace(before) == before.size() && packages() == 0; }, 180s))
        << inPlace(before) << " of " << before.size() << " in place, " << packages() << " packages left";
    quit(kavo);
    const std::map<std::string, Stored> after = stored();
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, task] : after) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(task.finished);
        ASSERT_TRUE(fs::is_regular_file(task.file));
        EXPECT_EQ(TestSupport::FileSha256Hex(task.file.string()), sources.at(name));
        if (finishedBefore.contains(name)) {
            EXPECT_EQ(task, before.at(name));
        }
    }
    // No package left, and every file whole under its own name (none a second copy): also the files of downloads
    // that ended just before the kill while their tasks were not yet stored.
    for (const auto& [name, task] : after)
        EXPECT_FALSE(findInDownloads(name + ".kavo")) << name;
    for (auto it = fs::recursive_directory_iterator(downloads()); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path().extension() == ".kavo") {
            it.disable_recursion_pending();
            continue;
        }
        const std::string name = it->path().filename();
        if (!it->is_regular_file())
            continue;
        ASSERT_TRUE(sources.contains(name)) << it->path();
        EXPECT_EQ(TestSupport::FileSha256Hex(it->path().string()), sources.at(name)) << it->path();
    }
    // A finished download is not fetched again.
    const std::vector<std::string> log = nginx.accessLog(requestsBefore + before.size() - finishedBefore.size());
    for (size_t i = requestsBefore; i < log.size(); ++i) {
        const size_t from = log[i].find(" /") + 2;
        EXPECT_FALSE(finishedBefore.contains(log[i].substr(from, log[i].find(' ', from) - from))) << log[i];
    }
}

TEST_F(KavoProgramTest, ADamagedStoreWithABackupComesBackWithItsTasks)
{
    TestSupport::NginxPeer nginx;
    nginx.putRandomFile("small.bin", 4096, 3);
    {
        KavoProcess kavo({nginx.httpUrl("/small.bin")});
        waitUntilLaunched(1);
        ASSERT_TRUE(waitFor([&] { return findInDownloads("small.bin").has_value(); }, 30s));
        quit(kavo);
    }
    {
        // The launch after the download backs the store up with the task in it.
        KavoProcess kavo;
        waitUntilLaunched(2);
        quit(kavo);
    }
    const std::set<uint32_t> uids = storedUids();
    ASSERT_EQ(uids.size(), 1u);
    {
        std::fstream store(storeFile(), std::ios::binary | std::ios::in | std::ios::out);
        store.write("no database here, only words and more w", 40);
    }

    KavoProcess kavo;
    waitUntilLaunched(3);
    quit(kavo);
    EXPECT_EQ(storedUids(), uids);
    EXPECT_EQ(logCount("restore database"), 1u);
    size_t damaged = 0;
    for (const auto& entry : fs::directory_iterator(supportFolder()))
        damaged += entry.path().filename().string().find(".damaged-") != std::string::npos;
    EXPECT_EQ(damaged, 1u);
}

// The browsers' profile lists are read at launch: a fifo with no writer or a link to an endless device there
// neither holds the launch nor keeps Kavo from ending on SIGTERM.
TEST_F(KavoProgramTest, ABrowserProfileListThatIsAFifoOrADeviceStopsNeitherTheLaunchNorTheQuit)
{
    home.writeFile(".local/share/applications/firefox.desktop", "[Desktop Entry]\n");
    home.writeFile(".local/share/applications/chromium.desktop", "[Desktop Entry]\n");
    home.makeDir(".mozilla/firefox");
    home.makeDir(".config/chromium");
    fs::create_symlink("/dev/zero", home.pathOf(".mozilla/firefox/installs.ini"));
    ASSERT_EQ(::mkfifo(home.pathOf(".mozilla/firefox/profiles.ini").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(home.pathOf(".config/chromium/Local State").c_str(), 0600), 0);
    KavoProcess kavo;
    waitUntilLaunched(1);
    quit(kavo);
}

// Outside text the program logs stays on its own line: a line break in it (here in the data folder's name, which
// the second Kavo's refusal names) is written as an escape, and no line of the log is forged.
TEST_F(KavoProgramTest, ALineBreakInALoggedTextCannotForgeALogLine)
{
    setenv("XDG_DATA_HOME", home.pathOf("data\nerror: forged").c_str(), 1);
    KavoProcess first;
    waitUntilLaunched(1);
    KavoProcess second;
    EXPECT_EQ(second.wait(30s), std::optional<int>(2));
    quit(first);

    std::ifstream in(logFile());
    size_t refusals = 0;
    for (std::string line; std::getline(in, line);) {
        EXPECT_FALSE(line.starts_with("error: forged")) << line;
        refusals += line.find("data\\nerror: forged") != std::string::npos &&
                    line.find("is in use by another Kavo") != std::string::npos;
    }
    EXPECT_EQ(refusals, 1u) << TestSupport::ReadFileBytes(logFile().string());
}

} // namespace
} // namespace AppTests
