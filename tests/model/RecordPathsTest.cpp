/*
 * Pins how record paths are cleaned, with tables of input and expected result. One function
 * decodes percent escapes and the other takes a path literally; both give nullopt when no usable
 * file name is left. The last test covers splitting off components and expanding the home folder.
 */
#include "Model/Helpers/RecordPaths.h"

#include "Platform/Folders.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordPaths, DecodingNeverMakesNewPathComponents)
{
    struct Case {
        const char* path;
        std::optional<std::string> expected;
    };
    // The last component is decoded once and only what follows its last slash is kept:
    // "a%2F..%2Fb" becomes "a/../b", then "b". A folder is decoded too, unless that would add a
    // separator or a "..", as in "/a%2Fb/file", which stays as written. A malformed escape stays,
    // and a zero byte becomes "_".
    const Case cases[] = {
        {"/d/my%20file.zip", "/d/my file.zip"},
        {"/d/100%zz.zip", "/d/100%zz.zip"},
        {"/my%20folder/f.bin", "/my folder/f.bin"},
        {"/d/a%2F..%2Fb", "/d/b"},
        {"/d/%252F", "/d/%2F"},
        {"/d/x%2F..%2F..%2Fetc%2Fpasswd", "/d/passwd"},
        {"/a%2Fb/file", "/a%2Fb/file"},
        {"/%2e%2e/file", "/%2e%2e/file"},
        {"/d/../file", "/d/../file"},
        {"/d/sub/", "/d/sub"},
        {"relative.zip", "relative.zip"},
        {"/d/..", std::nullopt},
        {"/d/%2e%2e", std::nullopt},
        {"/", std::nullopt},
        {"/d/a%00b", "/d/a_b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordPaths::decodedPath(c.path), c.expected) << c.path;
}

TEST(RecordPaths, PathsFromTheFileSystemAreTakenAsTheyAre)
{
    // A std::string, since one path holds a zero byte at which a C string would end.
    struct Case {
        std::string path;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"/d/a%41 100%.zip", "/d/a%41 100%.zip"},   // a real name: decoding it would name another file
        {"/d/%2e%2e", "/d/%2e%2e"},
        {"/d/sub/", "/d/sub"},
        {"/d/..", std::nullopt},
        {"/d/.", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
        {std::string("/d/a\0b", 7), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordPaths::plainPath(c.path), c.expected) << c.path;
}

TEST(RecordPaths, ComponentsAndTilde)
{
    EXPECT_EQ(RecordPaths::lastPathComponent("/d/f.bin"), "f.bin");
    EXPECT_EQ(RecordPaths::lastPathComponent("/d/sub/"), "sub");
    EXPECT_EQ(RecordPaths::lastPathComponent(""), "");
    EXPECT_EQ(RecordPaths::deletingLastPathComponent("/d/f.bin"), "/d");
    EXPECT_EQ(RecordPaths::deletingLastPathComponent("/f.bin"), "/");
    EXPECT_EQ(RecordPaths::deletingLastPathComponent("f.bin"), "");
    // Only a leading "~" that stands alone or before a slash is expanded; "~other" stays.
    const std::string home = Platform::Folders::home().string();
    EXPECT_EQ(RecordPaths::expandTilde("~/Downloads"), home + "/Downloads");
    EXPECT_EQ(RecordPaths::expandTilde("~"), home);
    EXPECT_EQ(RecordPaths::expandTilde("~other/x"), "~other/x");
    EXPECT_EQ(RecordPaths::expandTilde("/abs/~/x"), "/abs/~/x");
}

} // namespace
