/*
 * Runs the import of an older version's database into the current store. The tests write a small
 * SQLite file where the importer looks for it, in one case with download packages and a tag
 * already in place, and then check the tasks and tags that result. Tags are matched by name and
 * tasks by URL, so a second import adds nothing; an unfinished task with a package takes its
 * remaining ranges from there. The importer works through a tagger and a tasker, which the
 * constructor hands over before any import.
 */
#include "Model/Records/TaskWrapper.h"
#include "Model/Store/KavoImportHelper.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/PropertyList.h"
#include "TaskerFixture.h"
#include "ValuePrinter.h"
#include "support/TestData.h"

#include <QtCore/QtGlobal>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using Platform::Dictionary;
using Platform::Value;

namespace RecordsTest {
namespace {

constexpr int64_t kGiB = int64_t(1) << 30;

// The older version's store, as its object store laid it out.
constexpr const char* kOldSchema = R"(
CREATE TABLE ZKAVOTASK (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZELAPSEDTIMESEC INTEGER,
  ZFILESIZE INTEGER, ZISDELETEDTASK INTEGER, ZISSCHEDULED INTEGER, ZISSUSPENDED INTEGER, ZLOADEDSIZE INTEGER,
  ZPRIORITY INTEGER, ZSTATE INTEGER, ZTYPE INTEGER, ZUID INTEGER, ZUPLOADED INTEGER, ZISDIR INTEGER,
  ZISDIRPARENT INTEGER, ZISSECUREFTP INTEGER, ZSERVERPORT INTEGER, ZTHREADSCOUNT INTEGER, ZUSEAUTHORIZATION INTEGER,
  ZCOMPLETETIME TIMESTAMP, ZCREATETIME TIMESTAMP, ZSEEDRATIO FLOAT, ZTARGETFILEPATH VARCHAR,
  ZTORRENTFILEPATH VARCHAR, ZCOMMENT VARCHAR, ZCONTENTTYPE VARCHAR, ZREFERRER VARCHAR, ZURL VARCHAR,
  ZURLREDIRECT VARCHAR, ZUSERNAME VARCHAR, ZUSERPASSWORD VARCHAR, ZTORRENTFILESPRIORITY BLOB);
CREATE TABLE Z_1TASKS (Z_1TAGS INTEGER, Z_2TASKS INTEGER, PRIMARY KEY (Z_1TAGS, Z_2TASKS));
)";
constexpr const char* kOldTagTable = R"(
CREATE TABLE ZKAVOTAG (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZISCHECKED INTEGER,
  ZISOTHER INTEGER, ZORDER INTEGER, ZPOSITION INTEGER, ZRATING INTEGER, ZICONPATH VARCHAR, ZPATH VARCHAR,
  ZNAME VARCHAR, ZAUTOFILTERDATA BLOB);
)";
// An even older tag table, without rules: the tag statement cannot be prepared on it.
constexpr const char* kOldTagTableWithoutRules = R"(
CREATE TABLE ZKAVOTAG (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZNAME VARCHAR, ZPATH VARCHAR);
)";

class KavoImportHelperTest : public TaskerFixture {
protected:
    KavoImportHelperTest()
    {
        // Copied into a string because the text returned by getenv() may change once setenv()
        // runs.
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            _oldDataHome = old;
        // Set before findOldKavoBase() is first asked, so that the older store is looked for in
        // the temporary folder and not in the user's own data.
        setenv("XDG_DATA_HOME", dir.pathOf("share").c_str(), 1);
        // sqlite3_open() creates a missing file but not a missing folder.
        fs::create_directories(KavoImportHelper::findOldKavoBase().parent_path());
        fs::create_directories(dir.pathOf("dl"));
        tagger.setManagedObjectContext(context.get());
        importer.setTagger(&tagger);
        importer.setTasker(&tasker);
    }
    // Other tests in the process share the environment, so a variable that was unset is removed
    // again instead of being left empty.
    ~KavoImportHelperTest() override
    {
        if (_oldDataHome)
            setenv("XDG_DATA_HOME", _oldDataHome->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    // Fills the older store with the given statements.
    void writeOldStore(const std::string& sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(KavoImportHelper::findOldKavoBase().c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        // Copied before sqlite3_free(), and the database is closed before the check, so a failing
        // statement leaks neither the text nor the connection.
        const std::string message = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(result, SQLITE_OK) << message;
    }

    std::string target(const std::string& name) const { return dir.pathOf("dl/" + name); }

    // Lays out a partly loaded download for a target. The package has to be created first, since
    // the info and the map are written into it. The ASSERT macros return from this helper only,
    // not from the calling test.
    void writePackage(const std::string& targetPath, Dictionary info, std::vector<DownloadNode> map)
    {
        const TaskWrapper wrapper(TaskWrapper::pathForTarget(targetPath));
        ASSERT_TRUE(wrapper.create());
        ASSERT_TRUE(Platform::writePropertyList(wrapper.path() / TaskWrapper::infoFileName, Value(std::move(info))));
        ASSERT_TRUE(wrapper.writeDownloadMap(map));
    }

    // Sorted, because the order of a task's tags is not part of what is tested; a tag without a
    // name shows up as a question mark.
    std::vector<std::string> tagNames(const RVTask& task) const
    {
        std::vector<std::string> names;
        for (const RVTag::Ptr& tag : task.tags())
            names.push_back(tag->name().value_or("?"));
        std::sort(names.begin(), names.end());
        return names;
    }

    // Gives null when no tag has the name, so callers that dereference the result rely on the tag
    // being there. A tag without a name never matches.
    RVTag::Ptr tagNamed(const std::string& name) const
    {
        for (RVTag::Ptr& tag : all<RVTag>()) {
            if (tag->name() == name)
                return tag;
        }
        return nullptr;
    }

    KavoTagger tagger{dir.pathOf("dl")};
    KavoImportHelper importer;

private:
    std::optional<std::string> _oldDataHome;
};

TEST_F(KavoImportHelperTest, ImportsTagsAndUrlTasksResumingThoseWithAPackage)
{
    const std::string done = target("done.iso");
    const std::string part = target("part.zip");
    // Rows 1 to 3 are the ones to import. Row 4 has another type, row 5 is marked deleted and row
    // 6 has no type. The sizes 5368709120, 3221225472 and 2147483648 are 5, 3 and 2 GiB, all too
    // large for a signed 32-bit number.
    writeOldStore(std::string(kOldSchema) + kOldTagTable + R"(
INSERT INTO ZKAVOTAG (Z_PK, ZNAME, ZPATH, ZAUTOFILTERDATA, ZRATING) VALUES
  (1, 'Movie', '~/Movies', X'0A0B0C', 4), (2, 'Music', '/music', NULL, 0), (3, 'Existing', '/old', NULL, 0);
INSERT INTO ZKAVOTASK (Z_PK, ZTYPE, ZISDELETEDTASK, ZSTATE, ZURL, ZTARGETFILEPATH, ZFILESIZE, ZLOADEDSIZE,
    ZTHREADSCOUNT, ZUSEAUTHORIZATION, ZCOMMENT, ZREFERRER, ZISSCHEDULED, ZSEEDRATIO) VALUES
  (1, 0, 0, 9, 'http://h/done.iso', ')" + done + R"(', 5368709120, 5368709120, 4, 0, 'c1', 'http://ref/', 1, 0.5),
  (2, 0, 0, 6, 'http://h/part.zip', ')" + part + R"(', 3000, 1000, 5, 0, NULL, NULL, 0, NULL),
  (3, 0, 0, 11, 'ftp://f/a.bin', ')" + target("a%41.bin") + R"(', 3221225472, 2147483648, NULL, 1, NULL, NULL, 0, NULL),
  (4, 1, 0, 5, 'magnet:?xt=1', NULL, NULL, NULL, NULL, 0, NULL, NULL, 0, NULL),
  (5, 0, 1, 5, 'http://h/deleted.bin', NULL, NULL, NULL, NULL, 0, NULL, NULL, 0, NULL),
  (6, NULL, 0, 5, 'http://h/untyped.bin', NULL, NULL, NULL, NULL, 0, NULL, NULL, 0, NULL);
UPDATE ZKAVOTASK SET ZUSERNAME = 'bob', ZUSERPASSWORD = 'pw' WHERE Z_PK = 3;
INSERT INTO Z_1TASKS (Z_1TAGS, Z_2TASKS) VALUES (1, 1), (2, 2), (3, 3), (2, 3), (1, 4);
)");
    // A finished task's leftover package is not what it is rebuilt from.
    writePackage(done, {{"url", "http://h/other.iso"}}, {{0, 1}});
    // The package disagrees with the older store on the thread count, 3 against 5, to show which
    // one is used. Read as offset and length, the range 1000, 2000 is the tail of the 3000 bytes,
    // so 3000 - 2000 = 1000 are loaded.
    writePackage(part, {{"url", "http://h/part.zip"}, {"fileSize", 3000}, {"threadsCount", 3}}, {{1000, 2000}});
    // Has the same name as tag 3 of the older store but another path, so the test can tell whether
    // the import overwrites it.
    RVTag::Ptr existing = insert<RVTag>();
    existing->setName("Existing");
    existing->setPath("/mine");
    ids = {101, 102, 103, 104};
    // Taken before the import and compared afterwards: importing must leave the older file byte
    // for byte as it was.
    const std::string sourceDigest = TestSupport::FileSha256Hex(KavoImportHelper::findOldKavoBase());

    const std::optional<std::vector<RVUrl::Ptr>> imported = importer.importData();
    ASSERT_TRUE(imported);
    ASSERT_EQ(imported->size(), 3u);
    const RVUrl& finished = *(*imported)[0];
    const RVUrl& resumed = *(*imported)[1];
    const RVUrl& fresh = *(*imported)[2];

    EXPECT_EQ(finished.url(), "http://h/done.iso");
    EXPECT_EQ(finished.stateValue(), 9);
    EXPECT_EQ(finished.targetFilePath(), done);
    EXPECT_EQ(finished.fileSize(), Value(5 * kGiB));
    EXPECT_EQ(finished.loadedSizeValue(), 5 * kGiB);
    EXPECT_EQ(finished.threadsCountValue(), 4);
    EXPECT_EQ(finished.comment(), "c1");
    EXPECT_EQ(finished.referrer(), "http://ref/");
    EXPECT_TRUE(finished.isScheduledValue());
    EXPECT_FALSE(finished.isSuportResumeValue());
    EXPECT_EQ(tagNames(finished), (std::vector<std::string>{"Movie"}));

    EXPECT_TRUE(resumed.isSuportResumeValue());
    EXPECT_EQ(resumed.targetFilePath(), part);
    EXPECT_EQ(ranges(resumed.downloadMap()), (std::vector<std::pair<int64_t, int64_t>>{{1000, 2000}}));
    EXPECT_EQ(resumed.loadedSizeValue(), 1000);
    EXPECT_EQ(resumed.threadsCountValue(), 5) << "the older store's count wins over the package's";
    EXPECT_EQ(tagNames(resumed), (std::vector<std::string>{"Music"}));

    // Decoding the stored path once more would turn %41 into A and give aA.bin.
    EXPECT_EQ(fresh.targetFilePath(), target("a%41.bin")) << "kept decoded already: not decoded again";
    EXPECT_EQ(fresh.fileSize(), Value(3 * kGiB));
    EXPECT_EQ(fresh.loadedSizeValue(), 2 * kGiB);
    EXPECT_EQ(fresh.stateValue(), 11);
    EXPECT_EQ(fresh.threadsCountValue(), KavoTasker::quickAddThreadsCount) << "no count in the older store";
    EXPECT_TRUE(fresh.useAuthorizationValue());
    EXPECT_EQ(fresh.userName(), "bob");
    EXPECT_FALSE(fresh.userPassword()) << "the password is stored enciphered only";
    EXPECT_EQ((*imported)[2]->getPassword(), "pw");
    EXPECT_EQ(tagNames(fresh), (std::vector<std::string>{"Existing", "Music"}));

    EXPECT_EQ(tagNamed("Movie")->path(), "~/Movies");
    EXPECT_EQ(tagNamed("Movie")->autoFilterData(), (Platform::Data{0x0A, 0x0B, 0x0C}));
    EXPECT_EQ(tagNamed("Music")->path(), "/music");
    EXPECT_EQ(tagNamed("Existing")->path(), "/mine") << "a tag of that name exists already";
    EXPECT_EQ(all<RVTag>().size(), 3u);
    EXPECT_EQ(TestSupport::FileSha256Hex(KavoImportHelper::findOldKavoBase()), sourceDigest);

    // Saved first and then imported again through a new importer, so the skipping rests on the
    // tags and tasks already there and not on what the first importer remembers.
    ASSERT_TRUE(tasker.save());
    tasker.setAllowCaching(false);
    KavoImportHelper again;
    again.setTagger(&tagger);
    again.setTasker(&tasker);
    EXPECT_EQ(again.importData(), std::vector<RVUrl::Ptr>{}) << "every URL is there already";
    EXPECT_EQ(all<RVTask>().size(), 3u);
    EXPECT_EQ(all<RVTag>().size(), 3u);
}

TEST_F(KavoImportHelperTest, TagsUnreadableFromTheOlderStoreAreMadeByNameFromTheirTasks)
{
    std::vector<std::string> warnings;
    // The handler is a plain function pointer, so the lambda cannot capture the vector and reaches
    // it through a static pointer.
    static std::vector<std::string>* sink = nullptr;
    sink = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { sink->push_back(message.toStdString()); });
    writeOldStore(std::string(kOldSchema) + kOldTagTableWithoutRules + R"(
INSERT INTO ZKAVOTAG (Z_PK, ZNAME, ZPATH) VALUES (7, 'Docs', '/docs');
INSERT INTO ZKAVOTASK (Z_PK, ZTYPE, ZISDELETEDTASK, ZSTATE, ZURL) VALUES (1, 0, 0, 5, 'http://h/a.pdf');
INSERT INTO Z_1TASKS (Z_1TAGS, Z_2TASKS) VALUES (7, 1);
)");
    insert<RVTag>()->setName("Other");   // the store has its tags before any import
    ids = {1};

    const std::optional<std::vector<RVUrl::Ptr>> imported = importer.importData();
    // Put back before any ASSERT can leave the test; otherwise the handler would go on writing to
    // a vector that no longer exists.
    qInstallMessageHandler(previous);
    ASSERT_TRUE(imported);
    ASSERT_EQ(imported->size(), 1u);
    EXPECT_EQ(tagNames(*(*imported)[0]), (std::vector<std::string>{"Docs"}));
    EXPECT_EQ(tagNamed("Docs")->path(), fs::weakly_canonical(dir.pathOf("dl")).string())
        << "made by name, with the tag manager's defaults";
    // One warning means that only the tag statement failed; tasks and their links were still read.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Error . 'no such column: ZKAVOTAG.ZISCHECKED'");
}

TEST_F(KavoImportHelperTest, NothingChangesWithoutAReadableOlderStore)
{
    ids = {1, 2};
    // Without a file there is no result at all, while a store that opens but lacks the tables
    // gives an empty list. Callers can tell the two apart.
    EXPECT_FALSE(importer.importData()) << "no file";

    writeOldStore("CREATE TABLE unrelated (x INTEGER);");
    EXPECT_EQ(importer.importData(), std::vector<RVUrl::Ptr>{}) << "no tables: no rows";
    EXPECT_TRUE(all<RVTask>().empty());
    EXPECT_TRUE(all<RVTag>().empty());
}

TEST_F(KavoImportHelperTest, RowsCarryEveryColumnKindAndLeaveOutNull)
{
    // Each column tries one kind of value: 8589934592 is 8 GiB and needs 64 bits, the text has a
    // two-byte UTF-8 letter, and the blob starts with a zero byte, at which a C string would end.
    writeOldStore(std::string(kOldSchema) + R"(
INSERT INTO ZKAVOTASK (Z_PK, ZFILESIZE, ZSEEDRATIO, ZURL, ZTORRENTFILESPRIORITY, ZCOMMENT)
  VALUES (1, 8589934592, 1.25, 'http://h/café', X'00FF', NULL);
)");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(KavoImportHelper::findOldKavoBase().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    const std::vector<Dictionary> rows = KavoImportHelper::executeQuery(
        "select ZFILESIZE, ZSEEDRATIO, ZURL, ZTORRENTFILESPRIORITY, ZCOMMENT from ZKAVOTASK", db);
    const std::vector<Dictionary> none = KavoImportHelper::executeQuery("select nothing from nowhere", db);
    sqlite3_close(db);

    ASSERT_EQ(rows.size(), 1u);
    const Dictionary expected{
        {"ZFILESIZE", int64_t(8) * kGiB},
        {"ZSEEDRATIO", 1.25},
        {"ZURL", "http://h/caf\xC3\xA9"},
        {"ZTORRENTFILESPRIORITY", Platform::Data{0x00, 0xFF}},
    };
    EXPECT_EQ(Value(rows[0]), Value(expected));
    EXPECT_TRUE(none.empty());
}

} // namespace
} // namespace RecordsTest
