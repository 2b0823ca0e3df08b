// The events of a running transfer: progress, a size the disk has no room for, redirects, the server's names
// for the file and the version its bytes come from.
#include "EventsFixture.h"

#include "App/Seams/CredentialSide.h"
#include "App/Session/TaskSession.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/ExtendedAttributes.h"
#include "Platform/LocalizedStrings.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "RavlinCore/Exceptions.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace AppTests {
namespace {

namespace Names = EventsHandling;
using EngineEvent = EventsHandling::EngineEvent;
using EngineArray = EventsHandling::EngineArray;

// The browsers hold cookies for every address.
class CookieDialogs : public CredentialSide {
public:
    std::optional<std::string> getCookiesWithUrl(const std::string& url) override
    {
        // Keeps each address in call order, so a test can check that the last request was for the
        // newest hop.
        asked.push_back(url);
        // The blank piece between the two semicolons is deliberate: the redirect test expects
        // exactly "a=1" and "b=2" at the engine, with the blank dropped and the spaces trimmed.
        return "a=1; ; b=2";
    }
    std::vector<std::string> asked;
};

class EventsTransferTest : public SessionEventsFixture {
protected:
    // The session ends before the dialogs it was given.
    ~EventsTransferTest() override { end(); }
    void SetUp() override
    {
        // Filled in before the base SetUp runs, so that a session built there already has the
        // cookie side.
        dialogs = DialogSides::of(*cookieDialogs);
        SessionEventsFixture::SetUp();
    }

    // Tells a change that is still only in memory from one that was saved: a test saves first,
    // sends an event and then looks here.
    bool storeHasUnsavedChanges() { return storeContext()->hasChanges(); }

    static EngineEvent sizeKnown(uint32_t uid, int64_t size)
    {
        return event(Names::ProtocolSizeKnewNotification, uid, {{"FileSize", size}});
    }
    static EngineEvent redirect(uint32_t uid, std::string location)
    {
        return event(Names::GetRedirectUrlNotification, uid, {{"newlocation", std::move(location)}});
    }
    static EngineEvent disposition(uint32_t uid, std::string param, int32_t paramType = 0)
    {
        return event(
            Names::ContentDspositionNotification, uid,
            {{"disposition_type", int32_t(0)}, {"disposition_param_type", paramType}, {"param", std::move(param)}});
    }

    // A member of this derived class is destroyed before the base fixture's members, which is why
    // the destructor calls end() while this object still exists.
    std::shared_ptr<CookieDialogs> cookieDialogs = std::make_shared<CookieDialogs>();
};

TEST_F(EventsTransferTest, ProgressIsRecordedInTheTaskAndItsPackageWithoutSavingTheStore)
{
    const RVUrl::Ptr task = makeTask("file.bin", 2);
    task->setFileSizeValue(100);
    // Saves the setup's own changes, so that unsaved changes at the end of the test can come only
    // from the progress event.
    session().SaveTasks();
    ASSERT_FALSE(storeHasUnsavedChanges());
    // Doubles as a probe: where the file system takes no extended attributes, the check further
    // down is skipped. Starting from 0 also means that a later 1.0 must come from the event.
    const bool attributes =
        Platform::ExtendedAttributes::setProgress(task->wrapperPath(), 0) == Platform::ExtendedAttributes::Status::Done;

    // The numbers disagree on purpose, to show which one wins: 120 bytes loaded of a file of 100,
    // and a speed of 7 beside parts that add up to 42.
    send(event(Names::UpdateJobProgressNotification, task->uidValue(),
               {{"loaded", int64_t(120)},
                {"speed", int64_t(7)},
                {"prgvect",
                 EngineArray{{{"order", int32_t(0)}, {"size_per_loop", int64_t(30)}, {"rest_distance", int64_t(0)}},
                             {{"order", int32_t(1)}, {"size_per_loop", int64_t(12)}, {"rest_distance", int64_t(0)}}}},
                {"map", EngineArray{{{"length", int64_t(40)}, {"start", int64_t(60)}}}},
                {"rest_size", int64_t(40)}}));

    EXPECT_EQ(task->loadedSizeValue(), 100) << "more than the file's size is never loaded";
    // The sum of the parts' size_per_loop, 30 + 12, and not the event's own speed of 7.
    EXPECT_EQ(task->loadSpeedValue(), 42);
    EXPECT_EQ(tasker().allSpeedArray().back().speed, 42);
    EXPECT_EQ(task->currentThreadsCountValue(), 2);
    EXPECT_EQ(task->elapsedTimeSecValue(), 1u);
    EXPECT_TRUE(task->isSuspended().isAbsent());
    // Read through a new TaskWrapper, so the range must have reached the package on disk. It
    // starts at 60 and runs for 40, ending exactly at the file size of 100.
    const auto map = TaskWrapper(task->wrapperPath()).readDownloadMap(100);
    ASSERT_TRUE(map);
    ASSERT_EQ(map->size(), 1u);
    EXPECT_EQ((*map)[0].start, 60);
    EXPECT_EQ((*map)[0].length, 40);
    if (attributes) {
        EXPECT_EQ(Platform::ExtendedAttributes::progress(task->wrapperPath()), 1.0);
    }
    // The new values are in the store's context but not yet saved, although the map is already in
    // the package.
    EXPECT_TRUE(storeHasUnsavedChanges());
}

// A new task has no map: a report of no range (a refused first run, a progress before any byte) writes none into
// its package, by either event that carries a map; a report of ranges does.
TEST_F(EventsTransferTest, AMapOfNoRangeIsNotWrittenForATaskWithoutOne)
{
    const auto progress = [](uint32_t uid, EngineArray map) {
        return event(
            Names::UpdateJobProgressNotification, uid,
            {{"loaded", int64_t(0)}, {"speed", int64_t(0)}, {"map", std::move(map)}, {"rest_size", int64_t(-1)}});
    };
    const auto failedRun = [](uint32_t uid, EngineArray map) {
        return event(Names::JobRunFailedNotification, uid,
                     {{"order", int32_t(0)},
                      {"status", int32_t(Exceptions::STATUS_CONNECT_ERROR)},
                      {"errcode", int32_t(0)},
                      {"critical", false},
                      {"loaded", int64_t(0)},
                      {"map", std::move(map)}});
    };
    const EngineArray someRanges{{{"length", int64_t(40)}, {"start", int64_t(60)}}};
    struct Case {
        const char* name;
        // Both event builders share this signature, so one loop puts the progress event and the
        // failed run through the same checks.
        std::function<EngineEvent(uint32_t, EngineArray)> make;
        EngineArray map;
        bool written;
    };
    const std::vector<Case> cases = {
        {"progress, no range", progress, {}, false},
        {"progress, ranges", progress, someRanges, true},
        {"failed run, no range", failedRun, {}, false},
        {"failed run, ranges", failedRun, someRanges, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tasks are not dropped between these cases, so each gets its own name, file1.bin to
        // file4.bin, and cannot find a map that an earlier case wrote.
        const RVUrl::Ptr task = makeTask("file" + std::to_string(++round) + ".bin", 2);
        task->setFileSizeValue(100);
        // The rule under test is about a task that has no map yet, so this must hold before the
        // event is sent.
        ASSERT_FALSE(task->downloadMap());
        send(c.make(task->uidValue(), c.map));
        const std::filesystem::path mapFile = std::filesystem::path(task->wrapperPath()) / TaskWrapper::mapFileName;
        EXPECT_EQ(std::filesystem::exists(mapFile), c.written);
        // Checked besides the file's existence: a map that was written must also read back as
        // valid for a size of 100.
        EXPECT_EQ(TaskWrapper(task->wrapperPath()).readDownloadMap(100).has_value(), c.written);
    }
}

// The cases share one session and run in order, because the "ask once" flag carries over from one
// to the next. The third case is silent only because the second has already asked.
TEST_F(EventsTransferTest, ASizeTheDiskHasNoRoomForStopsTheJobAndAsksOnceUntilTasksStartAgain)
{
    struct Case {
        const char* name;
        int64_t size;
        std::optional<std::string> partial; // already downloaded
        uint64_t freeBytes;
        // Without an answer the loop neither queues a reply nor turns the flag on again, so the
        // case runs with the flag as the earlier cases left it.
        std::optional<int> answer;
        bool stops;
        bool asks;
        int state;
        std::vector<int> log;
    };
    // There is room when the free bytes exceed what is still missing; an exact fit is not enough.
    // For 100 bytes, 101 free will do and 100 will not. With 60 already downloaded 40 are missing,
    // so 41 free is enough, and a complete file passes with 1 byte free.
    const std::vector<Case> cases = {
        {"room for it", 100, std::nullopt, 101, std::nullopt, false, false, 2, {}},
        {"no room: the user takes note", 100, std::nullopt, 100, PromptAnswer::firstButton, true, true, 11, {22}},
        {"no room, asked before", 100, std::nullopt, 100, std::nullopt, true, false, 2, {}},
        {"room for what is missing", 100, std::string(60, 'x'), 41, std::nullopt, false, false, 2, {}},
        {"the whole file is there", 100, std::string(100, 'x'), 1, std::nullopt, false, false, 2, {}},
        {"no room: another folder", 100, std::nullopt, 1, PromptAnswer::secondButton, true, true, 2, {}},
    };
    uint64_t freeBytes = 0;
    // Captures the variable by reference, so each case changes the answer by assigning freeBytes,
    // without installing a new function.
    session().setFreeSpace([&](const std::filesystem::path&) { return std::optional<uint64_t>(freeBytes); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RVUrl::Ptr task = makeTask("file.bin", 2);
        if (c.partial)
            writePartial(*task, *c.partial);
        freeBytes = c.freeBytes;
        if (c.answer) {
            session().setIsShowMessageOnDiskIsFull(true); // tasks were started again
            prompt->answers.push_back({*c.answer, false});
        }
        // The checks below count calls and prompts from the start of these lists, so what earlier
        // cases and this one's setup left there must go first.
        engine->calls.clear();
        prompt->asked.clear();

        send(sizeKnown(task->uidValue(), c.size));
        // The size is recorded even when the job is stopped for lack of room.
        EXPECT_EQ(task->fileSizeValue(), c.size);
        EXPECT_EQ(engine->callsOf("StopJob").size(), c.stops ? 1u : 0u);
        ASSERT_EQ(prompt->asked.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(prompt->asked[0].messageKey, "DiskSpaceAlertMessageText");
            EXPECT_EQ(prompt->asked[0].buttonKeys, (std::vector<std::string>{"OKButton", "RelocateButton"}));
            // Asking turns the flag off, and it stays off until something sets it again, as the
            // loop does above for a case with an answer.
            EXPECT_FALSE(session().isShowMessageOnDiskIsFull());
        }
        // Stopping the engine's job does not by itself change the state: it goes to 11 only when
        // the user takes note, and stays 2 when nobody is asked or another folder is chosen.
        EXPECT_EQ(task->stateValue(), c.state);
        EXPECT_EQ(logTypes(*task), c.log);
        if (!c.log.empty()) {
            const KavoLogItem& item = task->downloadLog().back();
            EXPECT_EQ(item.message(), Platform::localizedStringForKey("DiskSpaceAlertMessageText"));
            EXPECT_EQ(item.errCode(), 17);
            EXPECT_EQ(item.state(), 11);
        }
        // Each case makes a task named file.bin again, so the previous one has to go first.
        dropTask(task);
    }
}

TEST_F(EventsTransferTest, RedirectsAreAnsweredAtOnceAndTheFifthInARowStopsTheTask)
{
    const RVUrl::Ptr task = makeTask("file.bin", 2);
    const uint32_t uid = task->uidValue();
    for (int i = 1; i <= 4; ++i)
        send(redirect(uid, "http://127.0.0.1/hop" + std::to_string(i) + ".bin"));
    // Every answered redirect makes one SetRedirectCookies call, so the number of calls is the
    // number of hops that were let through.
    const auto answers = engine->callsOf("SetRedirectCookies");
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(engine->redirectCookies[uid], (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(cookieDialogs->asked.back(), "http://127.0.0.1/hop4.bin");
    EXPECT_EQ(task->urlRedirect(), "http://127.0.0.1/hop4.bin");
    EXPECT_EQ(task->stateValue(), 2);

    send(redirect(uid, "http://127.0.0.1/hop5.bin"));
    EXPECT_EQ(engine->callsOf("SetRedirectCookies").size(), 4u) << "the fifth is not answered";
    EXPECT_EQ(task->stateValue(), 11);
    ASSERT_FALSE(task->downloadLog().empty());
    EXPECT_EQ(task->downloadLog().back().type(), 23);
    EXPECT_NE(task->downloadLog().back().message().find(Platform::localizedStringForKey("STATUS_RECEIVE_ERROR")),
              std::string::npos);

    // The refused fifth hop resets the count: this redirect is answered as a first one, which
    // makes 4 + 1 = 5 calls in all.
    send(redirect(uid, "http://127.0.0.1/again.bin"));
    EXPECT_EQ(engine->callsOf("SetRedirectCookies").size(), 5u) << "the count starts again";
}

// Either start event resets the redirect count. Without that, the second hop of the second run
// would be the fifth in a row and would stop the task.
TEST_F(EventsTransferTest, RedirectsAreCountedPerRunOfTheJob)
{
    for (const std::string_view start : {Names::StartParentThreadNotification, Names::StartResumedThreadNotification}) {
        SCOPED_TRACE(start);
        // Made in state 5, so the state 2 checked after each run shows that the start event took
        // effect.
        const RVUrl::Ptr task = makeTask("file.bin", 5);
        const uint32_t uid = task->uidValue();
        // Three hops each run: the second run is no more a loop than the first.
        for (int run = 0; run < 2; ++run) {
            send(event(start, uid));
            for (int hop = 1; hop <= 3; ++hop)
                send(redirect(uid, "http://127.0.0.1/hop" + std::to_string(hop) + ".bin"));
            EXPECT_EQ(task->stateValue(), 2);
        }
        EXPECT_EQ(engine->callsOf("SetRedirectCookies").size(), 6u);
        EXPECT_TRUE(engine->callsOf("StopJob").empty());
        dropTask(task);
        // callsOf looks at every recorded call, so without this the second start event would find
        // 12 answers instead of 6.
        engine->calls.clear();
    }
}

TEST_F(EventsTransferTest, TheServersNamesForTheFileStayInsideTheTargetFolder)
{
    // A folder is enough to occupy the name: the redirect to taken.bin must then become
    // taken.1.bin.
    std::filesystem::create_directories(downloads() / "taken.bin");
    struct Case {
        const char* name;
        bool redirect; // else Content-Disposition
        std::string given;
        bool userNamedTheFile;
        // No value means that the event must leave redirectFile unset, so the task keeps the name
        // it has.
        std::optional<std::string> stored;
        int32_t paramType = 0;
    };
    const std::string longName = std::string(300, 'n') + ".mp4";
    // A redirect gives the last part of its path once escapes are undone, also doubled ones: %252F
    // becomes %2F, then a slash, so only evil.sh is left. A disposition is one name, not a path:
    // its slashes become colons, so "../../etc/passwd" turns into the single name
    // "..:..:etc:passwd". Surrounding quotes, a closing semicolon and signs such as ? and = are
    // removed.
    const std::vector<Case> cases = {
        {"a folder's address", true, "http://127.0.0.1/dir/", false, "index.html"},
        {"a server's root", true, "http://127.0.0.1", false, "index.html"},
        {"escapes undone", true, "http://127.0.0.1/a%20b.zip", false, "a b.zip"},
        {"escaped slashes and dots", true, "http://127.0.0.1/x/%252F..%252F..%252Fevil.sh", false, "evil.sh"},
        {"a name in use", true, "http://127.0.0.1/taken.bin", false, "taken.1.bin"},
        {"the user's own name wins", true, "http://127.0.0.1/other.bin", true, std::nullopt},
        {"a quoted name and a semicolon", false, "\"a/b?.zip\";", false, "a:b.zip"},
        {"a quoted name", false, "\"report.pdf\"", false, "report.pdf"},
        {"signs no name holds", false, "x=y.txt", false, "xy.txt"},
        {"a way up", false, "../../etc/passwd", false, "..:..:etc:passwd"},
        {"the target's own name", false, "file.bin", false, std::nullopt},
        {"not a file name", false, "other.bin", false, std::nullopt, 1},
        {"the user's own name wins", false, "other.bin", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RVUrl::Ptr task = makeTask("file.bin", 2);
        task->setIsChangeFileNameValue(c.userNamedTheFile);
        send(c.redirect ? redirect(task->uidValue(), c.given) : disposition(task->uidValue(), c.given, c.paramType));
        EXPECT_EQ(task->redirectFile(), c.stored);
        dropTask(task);
    }
    const RVUrl::Ptr task = makeTask("file.bin", 2);
    send(redirect(task->uidValue(), "http://127.0.0.1/" + longName));
    ASSERT_TRUE(task->redirectFile());
    // The package's name still fits a file name.
    EXPECT_LE(task->redirectFile()->size() + std::string_view(".kavo").size(), 255u);
    // The suffix .kavo takes 5 of the 255 bytes, so at most 250 of the 304 given can stay. The cut
    // must come out of the long stem and leave the extension whole.
    EXPECT_TRUE(task->redirectFile()->ends_with("nnn.mp4")) << *task->redirectFile();
}

TEST_F(EventsTransferTest, ThePackageKeepsTheRemoteVersionAcrossItsLaterDescriptions)
{
    const RVUrl::Ptr task = makeTask("file.bin", 2);
    const uint32_t uid = task->uidValue();
    // A megabyte free for a file of 100 bytes, so the size event cannot run into the disk space
    // check.
    session().setFreeSpace([](const std::filesystem::path&) { return std::optional<uint64_t>(1 << 20); });
    // The validator comes first on purpose: the size and the content type that follow describe the
    // package again and must not lose it.
    send({event(Names::RemoteValidatorKnownNotification, uid, {{"validator", std::string("\"v-1\"")}}),
          sizeKnown(uid, 100),
          event(Names::StateContentTypeUpdatedNotification, uid, {{"contentType", std::string("application/zip")}})});
    const std::optional<Platform::Dictionary> info = TaskWrapper(task->wrapperPath()).readInfo();
    ASSERT_TRUE(info);
    // The quotes belong to the validator and must come back unchanged.
    EXPECT_EQ(Platform::lookup(*info, "validator").toString(), "\"v-1\"");
    EXPECT_EQ(Platform::lookup(*info, "contentType").toString(), "application/zip");
    EXPECT_EQ(Platform::lookup(*info, "fileSize").toInt64(), 100);
}

} // namespace
} // namespace AppTests
