#include "Model/Records/RVTag.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskWrapper.h"
#include "Model/Records/UrlParts.h"
#include "Platform/Folders.h"
#include "Platform/LocalizedStrings.h"
#include "Platform/PropertyList.h"
#include "RecordsFixture.h"
#include "ValuePrinter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace fs = std::filesystem;
using Platform::Dictionary;
using Platform::Value;

namespace {

using namespace std::chrono;

class TaskRecordTest : public RecordsTest::RecordsFixture {
protected:
    void SetUp() override { openStore(); }

    RVUrl::Ptr onlyTask() const
    {
        const auto tasks = all<RVUrl>();
        EXPECT_EQ(tasks.size(), 1u);
        return tasks.empty() ? nullptr : tasks.front();
    }

    std::string target(std::string_view name = "f.bin") const { return dir.pathOf(name); }
};

TEST_F(TaskRecordTest, EveryAttributeKindSurvivesSaveAndReopen)
{
    const Platform::Date created(milliseconds(1700000000123));
    const Platform::Date completed(milliseconds(-86400001));
    {
        RVUrl::Ptr task = insert<RVUrl>();
        task->setUid(std::numeric_limits<uint32_t>::max());
        task->setTypeValue(0);
        task->setStateValue(14);
        task->setTargetFilePath(target());
        task->setLoadedSizeValue(int64_t(5) << 32);
        task->setElapsedTimeSecValue(4000000000u);
        task->setCreateTime(created);
        task->setCompleteTime(completed);
        task->setIsDeletedTaskValue(false);
        task->setIsScheduledValue(true);
        task->setPriorityValue(10001);
        task->setSpeedLimitUValue(0);
        task->setParentUid(-7);
        task->setChildrenUid(2.5);
        // A scheme the engine does not speak leaves the stored port as it is when read back.
        task->setUrl("sftp://h/f.bin");
        task->setReferrer("");
        task->setRedirectFile("Server Name.bin");
        task->setUseAuthorizationValue(true);
        task->setServerPort(65535);
        task->setThreadsCountValue(255);
        task->setSilentConvert(1);
        task->setUidCookie("2F1C-UID");
    }
    reopen();
    const RVUrl::Ptr task = onlyTask();
    ASSERT_TRUE(task);
    EXPECT_EQ(task->uidValue(), std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(task->type(), Value(0));
    EXPECT_EQ(task->stateValue(), 14);
    EXPECT_EQ(task->targetFilePath(), target());
    EXPECT_EQ(task->fileSize(), Value()) << "never set: absent, not 0";
    EXPECT_EQ(task->loadedSizeValue(), int64_t(5) << 32);
    EXPECT_EQ(task->elapsedTimeSecValue(), 4000000000u);
    EXPECT_EQ(task->createTime(), created);
    EXPECT_EQ(task->completeTime(), completed);
    EXPECT_EQ(task->isDeletedTask(), Value(false)) << "set to NO: present";
    EXPECT_EQ(task->isSuspended(), Value()) << "never set";
    EXPECT_FALSE(task->isSuspendedValue());
    EXPECT_TRUE(task->isScheduledValue());
    EXPECT_EQ(task->priorityValue(), 10001u);
    EXPECT_EQ(task->speedLimitU(), Value(0));
    EXPECT_EQ(task->speedLimit(), Value());
    EXPECT_EQ(task->parentUid(), Value(-7));
    EXPECT_EQ(task->childrenUid(), Value(2.5));
    EXPECT_EQ(task->url(), "sftp://h/f.bin");
    EXPECT_EQ(task->referrer(), "") << "empty text is a value";
    EXPECT_EQ(task->comment(), std::nullopt);
    EXPECT_EQ(task->redirectFile(), "Server Name.bin");
    EXPECT_TRUE(task->useAuthorizationValue());
    EXPECT_EQ(task->serverPort(), Value(65535));
    EXPECT_EQ(task->threadsCountValue(), 255);
    EXPECT_EQ(task->silentConvert(), Value(1));
    EXPECT_EQ(task->uidCookie(), "2F1C-UID");
    EXPECT_FALSE(context->hasChanges()) << "reading a record back changes nothing";
}

TEST_F(TaskRecordTest, FetchedTaskKnowsItsUrlPartsAndSegmentMap)
{
    {
        RVUrl::Ptr task = insert<RVUrl>();
        task->setUrl("ftp://files.example.com:2121/pub/a.iso?x=1");
        task->setTargetFilePath(target("a.iso"));
        task->setFileSizeValue(1000); // a map is read back only for a file it fits
        ASSERT_TRUE(task->createWrapper());
        task->setDownloadMap(std::vector<DownloadNode>{{0, 100}, {500, 20}});
        task->writeDownloadMap();
        task->setCookies("not=read");
        task->writeCookies();
        task->addLogItem(KavoLogItem("x", 1, false));
        task->setneedReloadTask(true);
    }
    reopen();
    const RVUrl::Ptr task = onlyTask();
    ASSERT_TRUE(task);
    EXPECT_EQ(task->scheme(), "ftp://");
    EXPECT_EQ(task->schemeTypeValue(), 3);
    EXPECT_EQ(task->server(), "files.example.com");
    EXPECT_EQ(task->serverPort(), Value(2121));
    EXPECT_EQ(task->object(), "pub/a.iso?x=1");
    ASSERT_TRUE(task->downloadMap());
    ASSERT_EQ(task->downloadMap()->size(), 2u);
    EXPECT_EQ((*task->downloadMap())[1].start, 500);
    EXPECT_EQ((*task->downloadMap())[1].length, 20);
    EXPECT_FALSE(task->cookies()) << "cookies come only from a rebuilt package or intake";
    EXPECT_TRUE(task->downloadLog().empty());
    EXPECT_FALSE(task->needReloadTask());
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(TaskRecordTest, ParseUrlFillsTheRecord)
{
    struct Case {
        const char* url;
        int portBefore;
        uint8_t typeBefore;
        Value port;
        uint8_t schemeType;
        std::string server;
        std::string object;
        std::optional<std::string> scheme;
    };
    const Case cases[] = {
        {"http://example.com/dir/file.zip?x=1", 0, 0, 80, 1, "example.com", "dir/file.zip?x=1", "http://"},
        {"HTTPS://Example.com:8443/a", 0, 0, 8443, 2, "example.com", "a", "https://"},
        {"http://s/f", 0, 0, 80, 1, "s", "f", "http://"},
        // A scheme the engine does not speak keeps what the record had.
        {"sftp://h/x", 2121, 3, 2121, 3, "h", "x", "sftp://"},
        {"http://[broken", 2121, 3, 2121, 3, "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        RVUrl::Ptr task = insert<RVUrl>();
        task->setServerPort(c.portBefore);
        task->setSchemeTypeValue(c.typeBefore);
        task->setObject("old");
        task->setScheme("old://");
        task->parseURL(UrlParts::URLWithString(c.url));
        EXPECT_EQ(task->serverPort(), c.port);
        EXPECT_EQ(task->schemeTypeValue(), c.schemeType);
        EXPECT_EQ(task->server(), c.server);
        EXPECT_EQ(task->object(), c.object);
        EXPECT_EQ(task->scheme(), c.scheme);
        EXPECT_FALSE(task->useAuthorizationValue());
        EXPECT_FALSE(task->userName());
    }
}

TEST_F(TaskRecordTest, PasswordInTheUrlIsKeptOnlyEnciphered)
{
    const std::string url = "FTP://u:s3cr3t-pass@files.example.com:2121/pub/a.iso";
    {
        RVUrl::Ptr task = insert<RVUrl>();
        task->setUrl(url);
        task->parseURL(UrlParts::URLWithString(url));
        EXPECT_EQ(task->url(), "FTP://u@files.example.com:2121/pub/a.iso");
        EXPECT_EQ(task->userName(), "u");
        EXPECT_TRUE(task->useAuthorizationValue());
        ASSERT_TRUE(task->encPassword());
        EXPECT_EQ(task->encPassword()->find("s3cr3t"), std::string::npos);
        EXPECT_EQ(task->object(), "pub/a.iso");
        EXPECT_EQ(task->serverPort(), Value(2121));
        EXPECT_EQ(task->getPassword(), "s3cr3t-pass");
    }
    reopen();
    EXPECT_EQ(onlyTask()->getPassword(), "s3cr3t-pass");
    std::ifstream file(storePath(), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    EXPECT_EQ(bytes.str().find("s3cr3t"), std::string::npos) << "the store file holds the password in the clear";
}

TEST_F(TaskRecordTest, StoredUrlWithPasswordIsCleanedWhenRead)
{
    // A record of an older version: the address still carries the password.
    {
        RVUrl::Ptr task = insert<RVUrl>();
        task->setUrl("http://u:pw@h/f");
    }
    reopen();
    RVUrl::Ptr task = onlyTask();
    EXPECT_EQ(task->url(), "http://u@h/f");
    EXPECT_EQ(task->getPassword(), "pw");
    EXPECT_TRUE(task->useAuthorizationValue());
    EXPECT_FALSE(context->hasChanges());
    // The cleaned address reaches the file with the task's next change.
    task->setLoadedSizeValue(1);
    reopen();
    EXPECT_EQ(onlyTask()->value("url"), Value("http://u@h/f"));
}

TEST_F(TaskRecordTest, PasswordIsEncipheredAndLegacyPasswordsMigrate)
{
    RVUrl::Ptr task = insert<RVUrl>();
    EXPECT_FALSE(task->getPassword());

    task->setPassword("pw");
    const std::string first = task->encPassword().value_or("");
    task->setPassword("pw");
    EXPECT_NE(task->encPassword().value_or(""), first) << "every enciphering takes a fresh nonce";
    EXPECT_EQ(task->getPassword(), "pw");
    task->setPassword("");
    EXPECT_FALSE(task->encPassword());
    task->setPassword("pw");
    task->setPassword(std::nullopt);
    EXPECT_FALSE(task->encPassword());

    task->setUserPassword("legacy");
    EXPECT_EQ(task->getPassword(), "legacy");
    EXPECT_FALSE(task->userPassword());
    EXPECT_TRUE(task->encPassword());
    EXPECT_EQ(task->getPassword(), "legacy");

    std::string altered = *task->encPassword();
    altered[altered.size() / 2] = altered[altered.size() / 2] == 'A' ? 'B' : 'A';
    task->setEncPassword(altered);
    EXPECT_FALSE(task->getPassword());
}

TEST_F(TaskRecordTest, PathsOfTheTargetAndItsPackage)
{
    RVUrl::Ptr task = insert<RVUrl>();
    EXPECT_EQ(task->targetFileName(), "");
    EXPECT_EQ(task->targetFileNameRepresentation(), "");
    EXPECT_EQ(task->targetFilePathRepresentation(), "");
    EXPECT_EQ(task->wrapperPath(), "");
    EXPECT_FALSE(task->targetFolder());
    EXPECT_TRUE(task->createWrapper());

    task->setTargetFilePath("/d/my%20file%2Ebin");
    EXPECT_EQ(task->targetFilePath(), "/d/my file.bin");
    EXPECT_EQ(task->targetFileName(), "my file.bin");
    EXPECT_EQ(task->targetFolder(), "/d");
    EXPECT_EQ(task->wrapperPath(), "/d/my file.bin.kavo");
    for (int state = 0; state < 15; ++state) {
        task->setStateValue(state);
        EXPECT_EQ(task->targetFile(), state == 9 ? "/d/my file.bin" : "/d/my file.bin.kavo/my file.bin") << state;
    }

    // Decoded once only, and never into a new folder.
    task->setTargetFilePath("/d/%2525.bin");
    EXPECT_EQ(task->targetFileName(), "%25.bin");
    task->setTargetFilePath("/d/a%2F..%2F..%2Fb");
    EXPECT_EQ(task->targetFilePath(), "/d/b");
    task->setTargetFilePath("/d/%2e%2e");
    EXPECT_EQ(task->targetFilePath(), "/d/b") << "a path without a file name is refused";
    // A path the file system gave is decoded already: its name must not change.
    task->setDecodedTargetFilePath("/moved/a%41.bin");
    EXPECT_EQ(task->targetFileName(), "a%41.bin");
    task->setDecodedTargetFilePath("/moved/..");
    EXPECT_EQ(task->targetFilePath(), "/moved/a%41.bin");
    task->setTargetFilePath("~/Downloads/x.iso");
    EXPECT_EQ(task->targetFolder(), (Platform::Folders::home() / "Downloads").string());

    task->setRedirectFile("..%2F..%2Fevil.sh");
    EXPECT_EQ(task->redirectFile(), "evil.sh");
    EXPECT_EQ(task->targetFileNameRepresentation(), "evil.sh");
    EXPECT_EQ(task->previewItemTitle(), "evil.sh");
    task->setRedirectFile("%2e%2e");
    EXPECT_FALSE(task->redirectFile());
    EXPECT_EQ(task->targetFileNameRepresentation(), "x.iso");
    task->setRedirectFile("Äpfel.ZIP");
    EXPECT_EQ(task->targetFileNameRepresentationLowerCase(), "äpfel.zip");

    QString home = QString::fromStdString(Platform::Folders::home().string());
    task->setTargetFilePath((home.toUpper() + "/Downloads/x.iso").toStdString());
    EXPECT_EQ(task->targetFilePathRepresentation(), "/Downloads/x.iso");
}

TEST_F(TaskRecordTest, TargetPathsThatLeadUpAreRefused)
{
    struct Case {
        const char* path;
        bool decoded; // given as the file system names it
        std::optional<std::string> stored;
    };
    const Case cases[] = {
        {"/d/../x.bin", false, std::nullopt},
        {"/d/sub/../../etc/x.bin", false, std::nullopt},
        {"../x.bin", false, std::nullopt},
        {"/d/../x.bin", true, std::nullopt},
        {"/d/..%2Fx.bin", false, "/d/x.bin"}, // the name is made safe on its own
        {"/d/%2e%2e/x.bin", false, "/d/%2e%2e/x.bin"}, // a folder of that very name
        {"/d/..x/y..", false, "/d/..x/y"},
        {"/d/./x.bin", false, "/d/./x.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        RVUrl::Ptr task = insert<RVUrl>();
        if (c.decoded)
            task->setDecodedTargetFilePath(c.path);
        else
            task->setTargetFilePath(c.path);
        EXPECT_EQ(task->targetFilePath(), c.stored);
    }

    // The package is made beside the target: it stays in the folder the task had.
    const std::string inner = dir.makeDir("inner");
    RVUrl::Ptr task = insert<RVUrl>();
    task->setTargetFilePath(inner + "/kept.bin");
    task->setTargetFilePath(inner + "/../outside.bin");
    ASSERT_TRUE(task->createWrapper());
    EXPECT_TRUE(fs::is_directory(inner + "/kept.bin.kavo"));
    EXPECT_FALSE(fs::exists(dir.pathOf("outside.bin.kavo")));
}

TEST_F(TaskRecordTest, PackageFilesOfTheTask)
{
    RVUrl::Ptr task = insert<RVUrl>();
    task->setTargetFilePath(target("f.bin"));
    ASSERT_TRUE(task->createWrapper());
    EXPECT_TRUE(fs::is_directory(target("f.bin.kavo")));
    EXPECT_EQ(task->mapPath(), target("f.bin.kavo/data.plist"));
    EXPECT_EQ(task->cookiesPath(), target("f.bin.kavo/cookies.string"));

    // No map: nothing written, but the state is still announced.
    int stateNotices = 0;
    context->addObserver(task.get(), "state", [&](Platform::ManagedObject&, std::string_view) { ++stateNotices; });
    std::string error;
    ASSERT_TRUE(context->save(&error)) << error;
    task->writeDownloadMap();
    EXPECT_FALSE(fs::exists(task->mapPath()));
    EXPECT_EQ(stateNotices, 1);
    EXPECT_TRUE(context->hasChanges()) << "the record counts as changed after a map write";

    task->setDownloadMapValue({{0, 100}, {500, 20}});
    task->writeDownloadMap();
    task->setDownloadMap(std::nullopt);
    task->setFileSizeValue(1000); // a map is read back only for a file it fits
    task->readDownloadMap();
    std::vector<DownloadNode> ranges{{7, 7}};
    task->getDownloadMapValue(ranges);
    task->getDownloadMapValue(ranges);
    ASSERT_EQ(ranges.size(), 5u) << "appended twice after what was there";
    EXPECT_EQ(ranges[1].start, 0);
    EXPECT_EQ(ranges[2].length, 20);
    EXPECT_EQ(ranges[4].start, 500);

    task->setCookies("a=1; b=2");
    task->writeCookies();
    task->setCookies(std::nullopt);
    task->readCookies();
    EXPECT_EQ(task->cookies(), "a=1; b=2");

    RVUrl::Ptr empty = insert<RVUrl>();
    std::vector<DownloadNode> none;
    empty->getDownloadMapValue(none);
    EXPECT_TRUE(none.empty());
}

TEST_F(TaskRecordTest, DescriptionFileHoldsThePresentAttributesButNoCredentials)
{
    RVUrl::Ptr task = insert<RVUrl>();
    task->setUid(42);
    task->setStateValue(5);
    task->setTargetFilePath(target("d.iso"));
    task->setUrl("http://h/d.iso");
    task->setUserName("user");
    task->setUserPassword("legacy");
    task->setPassword("pw");
    task->setFileSizeValue(int64_t(3) << 33);
    task->setIsSecureFtpValue(false);
    task->setThreadsCountValue(4);
    ASSERT_TRUE(task->createWrapper());
    task->saveInfoToFile();

    const std::optional<Value> written = Platform::readPropertyList(target("d.iso.kavo/download.plist"));
    ASSERT_TRUE(written);
    const Value expected(Dictionary{
        {"uid", 42},
        {"state", 5},
        {"targetFilePath", target("d.iso")},
        {"url", "http://h/d.iso"},
        {"fileSize", int64_t(3) << 33},
        {"isSecureFtp", false},
        {"threadsCount", 4},
    });
    EXPECT_EQ(*written, expected);
}

TEST_F(TaskRecordTest, TheRemoteValidatorStaysInThePackageAcrossDescriptionWrites)
{
    RVUrl::Ptr task = insert<RVUrl>();
    task->setTargetFilePath(target("v.iso"));
    task->setUrl("http://h/v.iso");
    ASSERT_TRUE(task->createWrapper());
    EXPECT_EQ(task->validator(), "");
    task->setValidator("\"abc-1\"");
    task->saveInfoToFile();

    // A record fetched in a later run knows only the package: its own writes keep what the package says.
    RVUrl::Ptr later = insert<RVUrl>();
    later->setTargetFilePath(target("v.iso"));
    EXPECT_EQ(later->validator(), "\"abc-1\"");
    later->setContentType("application/x-iso9660-image");
    later->saveInfoToFile();
    const std::optional<Value> written = Platform::readPropertyList(target("v.iso.kavo/download.plist"));
    ASSERT_TRUE(written);
    EXPECT_EQ((*written)["validator"], Value("\"abc-1\""));
    EXPECT_EQ((*written)["contentType"], Value("application/x-iso9660-image"));
}

TEST_F(TaskRecordTest, SizesFromTheRecordAndTheFile)
{
    RVUrl::Ptr task = insert<RVUrl>();
    task->setTargetFilePath(target("f.bin"));
    std::ofstream(target("f.bin")) << std::string(1500, 'x');

    // Before completion the target path may hold some other file: not the task's size.
    task->setStateValue(2);
    EXPECT_EQ(task->fileSizeValue(), 0);
    EXPECT_EQ(task->fileSize(), Value());
    EXPECT_EQ(task->fileSizeRepresentation(), "1.50 KB") << "the text still shows what lies there";

    task->setStateValue(9);
    EXPECT_EQ(task->fileSizeValue(), 1500);
    EXPECT_EQ(task->fileSize(), Value(1500));
    task->setFileSizeValue(2000);
    EXPECT_EQ(task->fileSizeValue(), 2000);

    RVUrl::Ptr running = insert<RVUrl>();
    running->setStateValue(2);
    EXPECT_EQ(running->fileSizeRepresentation(), "");
    running->setLoadedSizeValue(2500);
    EXPECT_EQ(running->fileSizeRepresentation(), "2.50 KB");
    running->setStateValue(6);
    EXPECT_EQ(running->fileSizeRepresentation(), "");
}

TEST_F(TaskRecordTest, ProgressTexts)
{
    RVUrl::Ptr task = insert<RVUrl>();
    EXPECT_EQ(task->loadedSizeRepresentation(), "0");
    EXPECT_EQ(task->loadedPercentRepresentation(), "");
    EXPECT_EQ(task->loadedPercentValue(), 0.0f);
    EXPECT_EQ(task->elapsedTimeRepresentation(), "");

    task->setFileSizeValue(100);
    task->setLoadedSizeValue(50);
    task->setElapsedTimeSecValue(3725);
    EXPECT_EQ(task->loadedPercentValue(), 50.0f);
    EXPECT_EQ(task->loadedPercentRepresentation(), "50.0 %");
    EXPECT_EQ(task->loadedSizeRepresentation(), "50 B");
    EXPECT_EQ(task->elapsedTimeRepresentation(), "01:02:05");

    struct Case {
        int state;
        int64_t speed;
        int64_t loaded;
        std::string left;
        std::string speedText;
    };
    const Case cases[] = {
        {2, 10, 50, " 00:00:05", " (10 B/s)"},
        {2, 0, 50, "", ""},
        {6, 10, 50, "", ""},
        {2, 10, 0, "", " (10 B/s)"},
        {2, 10, 150, " 00:00:00", " (10 B/s)"},
    };
    for (const Case& c : cases) {
        task->setStateValue(c.state);
        task->setLoadSpeedValue(c.speed);
        task->setLoadedSizeValue(c.loaded);
        EXPECT_EQ(task->leftTimeRepresentation(), c.left) << c.state << " " << c.speed << " " << c.loaded;
        EXPECT_EQ(task->loadSpeedRepresentation(), c.speedText) << c.state << " " << c.speed;
    }
    task->setLoadSpeedValue(2048);
    EXPECT_EQ(task->downloadSpeedRepresentation(), "2.05 KB/s");

    EXPECT_EQ(task->retryCountRepresentation(), "");
    task->incErrCount();
    task->incErrCount();
    EXPECT_EQ(task->retryCountRepresentation(), "2");
    EXPECT_EQ(task->CountThreadsRepresentation(), "");
    task->setCurrentThreadsCountValue(3);
    EXPECT_EQ(task->CountThreadsRepresentation(), "3");

    task->setStateValue(6);
    task->setIsScheduledValue(true);
    EXPECT_EQ(task->stateTextValueRepresentation(), Platform::localizedStringForKey("STAT_schedulet"));
    task->setStateValue(9);
    EXPECT_EQ(task->stateTextValueRepresentation(), Platform::localizedStringForKey("STAT_finished"));
    task->setIsLocationsInvalid(true);
    EXPECT_EQ(task->stateTextValueRepresentation(), Platform::localizedStringForKey("STAT_much_error"));
}

TEST_F(TaskRecordTest, CompletionDates)
{
    RVUrl::Ptr task = insert<RVUrl>();
    EXPECT_FALSE(task->completeDateSort());
    const Platform::Date created(milliseconds(1700000000000));
    task->setCreateTime(created);
    EXPECT_EQ(task->completeDateSort(), created);

    const auto before = time_point_cast<milliseconds>(system_clock::now());
    const Platform::Date day = task->getCompleteDate();
    ASSERT_TRUE(task->completeTime()) << "a task asked for its completion day is complete from now on";
    EXPECT_GE(*task->completeTime(), before);
    EXPECT_EQ(task->completeDateSort(), task->completeTime());
    EXPECT_LE(day, *task->completeTime());
    EXPECT_LT(*task->completeTime() - day, hours(25));
    const std::time_t t = system_clock::to_time_t(day);
    std::tm local{};
    localtime_r(&t, &local);
    EXPECT_EQ(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, 0);

    task->setElapsedTimeSecValue(3725);
    const std::time_t elapsed = system_clock::to_time_t(task->elapsedTime());
    localtime_r(&elapsed, &local);
    EXPECT_EQ(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, 3725);
}

TEST_F(TaskRecordTest, TagsAreKeptOnBothSides)
{
    int handedOver = 0;
    RVTask::setMediaLibraryHook([&](RVTask&) { ++handedOver; });
    {
        RVUrl::Ptr task = insert<RVUrl>();
        EXPECT_FALSE(task->tagsRepresentation());
        RVTag::Ptr lower = insert<RVTag>();
        lower->setName("b");
        RVTag::Ptr upper = insert<RVTag>();
        upper->setName("A");
        task->addTagsObject(lower);
        task->addTagsObject(upper);
        task->addTagsObject(nullptr);
        EXPECT_EQ(handedOver, 2);
        EXPECT_EQ(task->tagsRepresentation(), "A, b");
        ASSERT_EQ(lower->allTask().size(), 1u);
        EXPECT_EQ(lower->allTask().front(), task);
    }
    RVTask::setMediaLibraryHook(nullptr);
    reopen();
    RVUrl::Ptr task = onlyTask();
    EXPECT_EQ(task->tagsRepresentation(), "A, b");
    RVTag::Ptr upper;
    for (const RVTag::Ptr& tag : task->allTags())
        if (tag->name() == "A")
            upper = tag;
    ASSERT_TRUE(upper);
    task->removeTagsObject(upper);
    EXPECT_EQ(task->tagsRepresentation(), "b");
    EXPECT_TRUE(upper->allTask().empty());
}

} // namespace
