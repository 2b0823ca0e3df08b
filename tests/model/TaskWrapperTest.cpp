/*
 * Exercises the package directory that sits beside a download's target, working on real files in
 * the fixture's directory. SetUp makes the package, then a test either writes through the wrapper
 * and inspects the raw files, or plants raw files and reads them through the wrapper. Three files
 * carry the state: data.plist the ranges, cookies.string the enciphered cookies and download.plist
 * the task's description. Reads treat all three as foreign input: a bad map or cookie file gives
 * no value, while a bad description entry is dropped alone.
 */
#include "Model/Records/TaskWrapper.h"

#include "Platform/PropertyList.h"
#include "RavlinCore/Segment.h"
#include "RecordsFixture.h"
#include "ValuePrinter.h"
#include "support/CraftedPropertyList.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using Platform::Dictionary;
using Platform::Value;

namespace {

// A file that cannot be opened gives an empty string and no failure, so tests that look for the
// absence of some text first assert that the write succeeded.
std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

mode_t modeOf(const fs::path& file)
{
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    // The mask strips the file type bits that st_mode also carries; without it a regular file of
    // mode 0600 would not compare equal to 0600.
    return info.st_mode & 07777;
}

class TaskWrapperTest : public RecordsTest::RecordsFixture {
protected:
    fs::path target() const { return fs::path(dir.path()) / "file.zip"; }
    // The initializer calls target(), which reads dir. That works because dir comes from the base
    // fixture, which is constructed before the members of this class.
    TaskWrapper wrapper{TaskWrapper::pathForTarget(target())};

    // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on the
    // package directory being there.
    void SetUp() override { ASSERT_TRUE(wrapper.create()); }
};

TEST_F(TaskWrapperTest, PackageSitsNextToTheTarget)
{
    EXPECT_EQ(wrapper.path(), fs::path(dir.path()) / "file.zip.kavo");
    EXPECT_TRUE(fs::is_directory(wrapper.path()));
    EXPECT_EQ(TaskWrapper::pathForTarget(""), fs::path());

    // An existing package keeps what it holds.
    const fs::path partial = wrapper.path() / "file.zip";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file. A named stream could still hold the bytes in its buffer when create() and readFile()
    // run.
    std::ofstream(partial) << "partial";
    EXPECT_TRUE(wrapper.create());
    EXPECT_EQ(readFile(partial), "partial");

    EXPECT_TRUE(TaskWrapper("").create()) << "no path: nothing to make";
    // A missing parent is a failure: create() does not build the directories above the package. A
    // plain file that already has the package's name is a failure too.
    EXPECT_FALSE(TaskWrapper(fs::path(dir.path()) / "missing" / "x.kavo").create());
    std::ofstream(fs::path(dir.path()) / "plain.kavo") << "a file";
    EXPECT_FALSE(TaskWrapper(fs::path(dir.path()) / "plain.kavo").create());
}

TEST_F(TaskWrapperTest, SegmentMapRoundTripsAsAnArrayOfRanges)
{
    // The start of 2^40 does not fit in 32 bits, so it shows that offsets keep their full width.
    // The length of -1 marks an open-ended range; the writer stores it as it is, and judging
    // ranges is left to the reader.
    const std::vector<DownloadNode> map = {{0, 100}, {500, 20}, {int64_t(1) << 40, 5}, {2000, -1}};
    ASSERT_TRUE(wrapper.writeDownloadMap(map));

    const std::optional<Value> written = Platform::readPropertyList(wrapper.path() / "data.plist");
    ASSERT_TRUE(written);
    const Value expected(Platform::Array{
        Dictionary{{"start", 0}, {"length", 100}},
        Dictionary{{"start", 500}, {"length", 20}},
        Dictionary{{"start", int64_t(1) << 40}, {"length", 5}},
        Dictionary{{"start", 2000}, {"length", -1}},
    });
    EXPECT_EQ(*written, expected);
    EXPECT_NE(readFile(wrapper.path() / "data.plist").find("<?xml"), std::string::npos) << "XML form";

    // Read back for a file those ranges can describe: the open-ended one cannot be part of it.
    const std::vector<DownloadNode> sound(map.begin(), map.end() - 1);
    ASSERT_TRUE(wrapper.writeDownloadMap(sound));
    // The size is exactly where the last range ends, 2^40 + 5, so this also shows that a range may
    // touch the end of the file.
    const std::optional<std::vector<DownloadNode>> read = wrapper.readDownloadMap((int64_t(1) << 40) + 5);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), sound.size());
    for (size_t i = 0; i < sound.size(); ++i) {
        EXPECT_EQ((*read)[i].start, sound[i].start) << i;
        EXPECT_EQ((*read)[i].length, sound[i].length) << i;
    }
}

// One range in the binary form; `key` names its start.
std::string binaryMap(std::u16string key)
{
    using TestSupport::CraftedPropertyList;
    // Objects refer to each other by the order they are added, counted from 0: array 0 holds
    // dictionary 1, whose keys are objects 2 and 3 and whose values are both object 4. With the
    // key "start" this gives start 10 and length 10, which fits a file of 1000 bytes, so a refusal
    // is due to the binary form and not to the range.
    CraftedPropertyList list;
    list.add(CraftedPropertyList::array({1}));
    list.add(CraftedPropertyList::dictionary({2, 3}, {4, 4}));
    list.add(CraftedPropertyList::utf16(key));
    list.add(CraftedPropertyList::ascii("length"));
    list.add(CraftedPropertyList::integer(10));
    return list.bytes();
}

TEST_F(TaskWrapperTest, UnusableSegmentMapsGiveNoMap)
{
    // This has to come before the loop, which leaves a data.plist in the package.
    EXPECT_FALSE(wrapper.readDownloadMap(1000)) << "missing file";
    // The XML entries go wrong one at a time: a dictionary at the root, a negative start, a length
    // below -1, a start of 2^64 - 1 that no int64_t can hold, a string for a number, and a missing
    // length. In the last entry the explicit count of 6 keeps the trailing null character in the
    // key.
    const std::string files[] = {
        "not a property list",
        "<plist version=\"1.0\"><dict/></plist>",
        "<plist version=\"1.0\"><array><dict><key>start</key><integer>-5</integer>"
        "<key>length</key><integer>10</integer></dict></array></plist>",
        "<plist version=\"1.0\"><array><dict><key>start</key><integer>0</integer>"
        "<key>length</key><integer>-2</integer></dict></array></plist>",
        "<plist version=\"1.0\"><array><dict><key>start</key><integer>18446744073709551615</integer>"
        "<key>length</key><integer>10</integer></dict></array></plist>",
        "<plist version=\"1.0\"><array><dict><key>start</key><string>0</string>"
        "<key>length</key><integer>10</integer></dict></array></plist>",
        "<plist version=\"1.0\"><array><dict><key>start</key><integer>0</integer></dict></array></plist>",
        // Written by us in XML only; a binary map, sound or hostile, was put there by someone else.
        binaryMap(u"start"),
        binaryMap(std::u16string(u"start\0", 6)),
    };
    for (const std::string& file : files) {
        std::ofstream(wrapper.path() / "data.plist", std::ios::trunc) << file;
        EXPECT_FALSE(wrapper.readDownloadMap(1000)) << file;
    }
}

// A package may come from anywhere: ranges that cannot be what is missing of the task's file are
// dropped, with a console line, and the task starts its file again.
TEST_F(TaskWrapperTest, SegmentMapThatCannotDescribeTheFileIsDropped)
{
    // The inclusive bound makes one range more than the limit. They are single bytes at 0, 2, 4
    // and so on, so none overlap, and the last ends at 2 * kMaxSegmentMapRanges + 1. That end must
    // stay within the 1 << 20 bytes given below, or the case would no longer test the count.
    std::vector<DownloadNode> tooMany;
    for (int64_t i = 0; i <= int64_t(kMaxSegmentMapRanges); ++i)
        tooMany.push_back({2 * i, 1});
    struct Case {
        const char* name;
        std::vector<DownloadNode> map;
        int64_t fileSize;
        bool kept;
    };
    // Each refused map breaks one rule: 500 lies before the end of the first range at 600, 900 +
    // 200 passes 1000, and 10 plus the largest int64_t cannot be computed without overflow. A size
    // of 0 stands for unknown, and then even a plain range is refused.
    const Case cases[] = {
        {"ranges inside the file", {{0, 100}, {500, 20}}, 1000, true},
        {"overlapping ranges", {{0, 600}, {500, 20}}, 1000, false},
        {"a range past the end", {{900, 200}}, 1000, false},
        {"an end that overflows", {{10, std::numeric_limits<int64_t>::max()}}, 1000, false},
        {"more ranges than any job leaves", tooMany, 1 << 20, false},
        {"a file of unknown size", {{0, 100}}, 0, false},
    };
    // Static because the handler is a plain function pointer: its lambda can capture nothing and
    // reaches the list only through static storage.
    static QStringList warnings;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings.append(text); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        ASSERT_TRUE(wrapper.writeDownloadMap(c.map));
        const std::optional<std::vector<DownloadNode>> read = wrapper.readDownloadMap(c.fileSize);
        EXPECT_EQ(read.has_value(), c.kept);
        EXPECT_EQ(warnings.size(), c.kept ? 0 : 1);
        // The EXPECT above does not stop the test, so the list may be empty here, and front()
        // needs an element.
        if (!c.kept && !warnings.empty()) {
            EXPECT_TRUE(warnings.front().startsWith("segment map dropped:")) << warnings.front().toStdString();
        }
    }
    // The message handler is shared by the whole process, so the previous one is put back for
    // later tests.
    qInstallMessageHandler(previous);
}

TEST_F(TaskWrapperTest, FilesAreReplacedWholeAndReadableByTheOwnerOnly)
{
    ASSERT_TRUE(wrapper.writeDownloadMap({{0, 10}}));
    ASSERT_TRUE(wrapper.writeCookies("session=1"));
    ASSERT_TRUE(wrapper.writeInfo({{"url", "http://h/f"}}));
    // The previous file is replaced, never truncated in place: a reader holding it keeps the old bytes.
    std::ifstream held(wrapper.path() / "data.plist", std::ios::binary);
    ASSERT_TRUE(wrapper.writeDownloadMap({{5, 5}}));
    std::stringstream old;
    old << held.rdbuf();
    EXPECT_NE(old.str().find("<integer>10</integer>"), std::string::npos);

    for (const char* name : {"data.plist", "cookies.string", "download.plist"})
        EXPECT_EQ(modeOf(wrapper.path() / name), mode_t(0600)) << name;
    size_t entries = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(wrapper.path())) {
        ++entries;
        EXPECT_NE(entry.path().filename().string().front(), '.') << "temporary left: " << entry.path();
    }
    // One entry for each file written, although data.plist was written twice. The count also
    // catches a leftover whose name does not begin with a dot.
    EXPECT_EQ(entries, 3u);
}

// The same map again (a run that got no byte) leaves the file as it is; another replaces it.
TEST_F(TaskWrapperTest, TheMapItHoldsAlreadyIsNotWrittenAgain)
{
    const fs::path file = wrapper.path() / "data.plist";
    // Equal bytes cannot show whether a file was written again. The inode number can, since a
    // replacement is a new file under the same name.
    const auto inode = [&file] {
        struct stat info {};
        EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
        return info.st_ino;
    };
    ASSERT_TRUE(wrapper.writeDownloadMap({{0, 10}}));
    const ino_t first = inode();
    ASSERT_TRUE(wrapper.writeDownloadMap({{0, 10}}));
    EXPECT_EQ(inode(), first);
    ASSERT_TRUE(wrapper.writeDownloadMap({{5, 5}}));
    EXPECT_NE(inode(), first);
    EXPECT_EQ(readFile(file).find("<integer>10</integer>"), std::string::npos) << readFile(file);
}

TEST_F(TaskWrapperTest, LinksOutOfThePackageAreNeitherReadNorWrittenThrough)
{
    const fs::path outside = fs::path(dir.path()) / "outside.plist";
    const std::string original = "<plist version=\"1.0\"><array/></plist>";
    std::ofstream(outside) << original;
    // Both links lead to the same outside file, so a single comparison at the end covers both
    // writes.
    fs::create_symlink(outside, wrapper.path() / "data.plist");
    fs::create_symlink(outside, wrapper.path() / "cookies.string");

    EXPECT_FALSE(wrapper.readDownloadMap(1000));
    EXPECT_FALSE(wrapper.readCookies());
    // The results are left unchecked on purpose: what counts here is that the outside file keeps
    // its bytes, whether or not the write succeeds.
    wrapper.writeDownloadMap({{0, 1}});
    wrapper.writeCookies("a=b");
    EXPECT_EQ(readFile(outside), original);
}

TEST_F(TaskWrapperTest, CookiesAreKeptEnciphered)
{
    const std::string cookies = "session=8f3a; theme=dark";
    ASSERT_TRUE(wrapper.writeCookies(cookies));
    const std::string stored = readFile(wrapper.path() / "cookies.string");
    EXPECT_EQ(stored.find("session"), std::string::npos) << stored;
    EXPECT_EQ(wrapper.readCookies(), cookies);

    // A plain cookie file, or one of another installation, is not taken.
    std::ofstream(wrapper.path() / "cookies.string", std::ios::trunc) << cookies;
    EXPECT_FALSE(wrapper.readCookies());
    // A separate key file and separate defaults stand in for the other installation, so the text
    // is properly enciphered but under a key that is not this wrapper's.
    Platform::UserDefaults otherDefaults(dir.pathOf("other.plist"));
    const std::string foreign = *Platform::Cipher::open(dir.pathOf("other.key"), otherDefaults)->encipher(cookies);
    std::ofstream(wrapper.path() / "cookies.string", std::ios::trunc) << foreign;
    EXPECT_FALSE(wrapper.readCookies());
    fs::remove(wrapper.path() / "cookies.string");
    EXPECT_FALSE(wrapper.readCookies());
}

TEST_F(TaskWrapperTest, DescriptionNeverHoldsCredentials)
{
    // A whole number of seconds, because dates in an XML property list carry no fraction; with odd
    // milliseconds the value read back would differ.
    const Platform::Date created(std::chrono::milliseconds(1700000000000));
    // Of the eight entries four reach the file. The user name and both password forms are left
    // out, and so is the null comment, since a property list has no null value. The size, 5 *
    // 2^32, checks that large numbers survive.
    ASSERT_TRUE(wrapper.writeInfo({
        {"url", "http://u@h/f"},
        {"userName", "u"},
        {"userPassword", "legacy"},
        {"encPassword", "ZW5j"},
        {"fileSize", int64_t(5) << 32},
        {"isDir", false},
        {"createTime", created},
        {"comment", Value()},
    }));
    const std::optional<Value> written = Platform::readPropertyList(wrapper.path() / "download.plist");
    ASSERT_TRUE(written);
    const Value expected(Dictionary{
        {"url", "http://u@h/f"}, {"fileSize", int64_t(5) << 32}, {"isDir", false}, {"createTime", created}});
    EXPECT_EQ(*written, expected);
}

TEST_F(TaskWrapperTest, DescriptionFromOutsideGivesOnlyCheckedAttributes)
{
    const Platform::Date created(std::chrono::milliseconds(1700000000000));
    const Dictionary file = {
        // Taken.
        {"url", "http://h/f.zip"},
        {"referrer", "http://h/"},
        {"comment", "two\nlines"},
        {"contentType", "application/zip"},
        {"redirectFile", "f.zip"},
        {"fileSize", 1000},
        {"loadedSize", 0},
        {"elapcedSec", 4294967295u},
        {"threadsCount", 255},
        {"serverPort", 8080},
        {"type", 0},
        {"isDir", 1},
        {"isSecureFtp", true},
        {"createTime", created},
        // Credentials, ids, state and paths are never a file's to give.
        {"userName", "u"},
        {"userPassword", "p"},
        {"encPassword", "x"},
        {"useAuthorization", true},
        {"uid", 7},
        {"uidCookie", "C"},
        {"parentUid", 3},
        {"state", 9},
        {"isDeletedTask", true},
        {"isSuspended", true},
        {"priority", 1},
        {"targetFilePath", "/etc/passwd"},
        // Unknown keys and keys of older versions.
        {"elapsedTimeSec", 5},
        {"cookie", "a=b"},
        {"newPathWrapper", "/x"},
    };
    // Written directly and not through writeInfo(), which drops credentials itself and so would
    // hide whether readInfo() filters them.
    ASSERT_TRUE(Platform::writePropertyList(wrapper.path() / "download.plist", file));
    // Unwanted keys disappear without spoiling the rest. Values at the upper limits, 4294967295
    // and 255, are taken, and the integer 1 for isDir comes back as the boolean true.
    const Dictionary expected = {
        {"url", "http://h/f.zip"}, {"referrer", "http://h/"},   {"comment", "two\nlines"},
        {"contentType", "application/zip"}, {"redirectFile", "f.zip"}, {"fileSize", 1000},
        {"loadedSize", 0},          {"elapcedSec", 4294967295u}, {"threadsCount", 255},
        {"serverPort", 8080},       {"type", 0},                {"isDir", true},
        {"isSecureFtp", true},      {"createTime", created},
    };
    // A refused file becomes an empty dictionary here, so it shows up as a failed comparison and
    // not as access to an empty optional.
    EXPECT_EQ(Value(wrapper.readInfo().value_or(Dictionary{})), Value(expected));
}

TEST_F(TaskWrapperTest, DescriptionValuesOfTheWrongKindOrRangeAreDropped)
{
    struct Case {
        const char* key;
        Value value;
    };
    // Numbers sit just past their limits: 4294967296 is one above the largest 32-bit value,
    // threadsCount fails at 0 and 256, and serverPort at 0 and 65536. Line breaks are refused in
    // url, referrer and validator, though a comment may hold them. A redirectFile must be a bare
    // file name, so separators, ".." and an empty name are refused.
    const Case refused[] = {
        {"url", 5},
        {"url", "http://h/\r\nX-Evil: 1"},
        {"referrer", "a\nb"},
        {"validator", "W/\"x\"\r\nSet-Cookie: a"},
        {"validator", 5},
        {"redirectFile", "../../.bashrc"},
        {"redirectFile", "a/b"},
        {"redirectFile", ".."},
        {"redirectFile", ""},
        {"fileSize", -1},
        {"fileSize", "1000"},
        {"fileSize", 2.5},
        {"elapcedSec", 4294967296},
        {"threadsCount", 0},
        {"threadsCount", 256},
        {"serverPort", 0},
        {"serverPort", 65536},
        {"type", 1},
        {"isDir", 2},
        {"isDir", "YES"},
        {"createTime", "2024-01-01"},
    };
    for (const Case& c : refused) {
        // The entry is alone in the file, so an empty result means that this very value was
        // dropped.
        ASSERT_TRUE(Platform::writePropertyList(wrapper.path() / "download.plist", Dictionary{{c.key, c.value}}));
        const std::optional<Dictionary> info = wrapper.readInfo();
        // A bad value still leaves a description, only an empty one. No description at all is the
        // answer for a root that is not a dictionary or for a missing file, as checked after the
        // loop.
        ASSERT_TRUE(info);
        EXPECT_TRUE(info->empty()) << c.key << " = " << ::testing::PrintToString(c.value);
    }
    std::ofstream(wrapper.path() / "download.plist", std::ios::trunc) << "<plist version=\"1.0\"><array/></plist>";
    EXPECT_FALSE(wrapper.readInfo());
    fs::remove(wrapper.path() / "download.plist");
    EXPECT_FALSE(wrapper.readInfo());
}

} // namespace
