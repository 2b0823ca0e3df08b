/*
 * Checks that a name supplied from outside is reduced to one harmless file name, or to nullopt
 * when nothing usable is left. The tables cover separators and escapes, the reserved package
 * suffix, invisible characters and the length limit. Many cases combine two rules, so they also
 * fix the order in which the rules apply.
 */
#include "Model/Helpers/SafeFileName.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(SafeFileName, NamesFromOutsideStayInsideTheirFolder)
{
    struct Case {
        std::string name;
        std::optional<std::string> expected;
    };
    // Escapes are decoded before the name is split at "/" or "\", so "%2e%2e%2fetc%2fpasswd" gives
    // "passwd". "%FF" stays encoded because its byte is not UTF-8, while raw bad bytes become "_"
    // one for one. The control character case is split into two literals because "\x01b" would be
    // read as a single escape.
    const Case cases[] = {
        {"report.pdf", "report.pdf"},
        {"../x", "x"},
        {"../../etc/passwd", "passwd"},
        {"/abs/path.iso", "path.iso"},
        {"a/b", "b"},
        {"a\\b", "b"},
        {"C:\\Users\\me\\file.zip", "file.zip"},
        {"%2e%2e", std::nullopt},
        {"%2e%2e%2fetc%2fpasswd", "passwd"},
        {"%2E%2E%5Cwin.ini", "win.ini"},
        // Decoded once only: a second decoding is what would make the separator.
        {"%252F", "%2F"},
        {"a%252Fb", "a%2Fb"},
        {"%C3%A4pfel.txt", "\xC3\xA4pfel.txt"},
        {"%FF.zip", "%FF.zip"},
        {std::string("evil.exe\0.jpg", 13), "evil.exe_.jpg"},
        {"a%00b", "a_b"},
        {"a\x01"
         "b\x1f\x7f.txt",
         "a_b__.txt"},
        {"line\nbreak\r.txt", "line_break_.txt"},
        {"\xff\xfe.zip", "__.zip"},
        {"", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"...", std::nullopt},
        {" . ", std::nullopt},
        {"dir/", std::nullopt},
        {"x/..", std::nullopt},
        {"name.txt. . ", "name.txt"},
        // Blanks other than the space stand between dots too.
        {"..\u00a0.", std::nullopt},
        {".\u00a0.", std::nullopt},
        {"a.\u00a0.", "a"},
        {"b.\u2003.\u3000", "b"},
        {"  spaced.zip  ", "spaced.zip"},
        {".hidden", ".hidden"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeFileName(c.name), c.expected) << "name: " << c.name;
}

// The package suffix is the program's own: a name ending in it would pass for a task's package.
TEST(SafeFileName, NoNameEndsInThePackageSuffix)
{
    // The suffix is matched in any letter case and only its dot is replaced. Trailing dots and
    // blanks go first, so "x.kavo. " is still caught. In the last case the suffix counts towards
    // the limit: 245 + 5 = 250 bytes.
    const std::pair<std::string, std::string> cases[] = {
        {"setup.kavo", "setup_kavo"},
        {"a.bin.KaVo", "a.bin_KaVo"},
        {".kavo", "_kavo"},
        {"x.kavo. ", "x_kavo"},
        {"x.kavo%2Fy.kavo", "y_kavo"},
        {"kavo", "kavo"},
        {"x.kavo.zip", "x.kavo.zip"},
        {std::string(300, 'k') + ".kavo", std::string(245, 'k') + "_kavo"},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SafeFileName(name), expected);
    }
}

TEST(SafeFileName, InvisibleFormatCharactersAreDropped)
{
    struct Case {
        std::string name;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        // The right-to-left override would show this as "invoiceexe.pdf".
        {"invoice\u202Efdp.exe", "invoicefdp.exe"},
        {"%E2%80%AEfdp.exe", "fdp.exe"},
        {"a\u2066b\u2069\u200E.txt", "ab.txt"},
        {"\uFEFFbom.txt", "bom.txt"},
        {"tag\U000E0041.txt", "tag.txt"}, // a format character beyond the 16-bit range
        {"name.txt.\u200B", "name.txt"},
        {"\u200B", std::nullopt},
        {".\u202E.", std::nullopt},
        {"\xF0\x9F\x98\x80.png", "\xF0\x9F\x98\x80.png"}, // other characters beyond it stay
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeFileName(c.name), c.expected) << "name: " << c.name;
}

TEST(SafeFileName, LongNamesAreCutTo250BytesKeepingTheExtension)
{
    struct Case {
        const char* what;
        std::string name;
        std::string expected;
    };
    const auto repeated = [](std::string_view unit, size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i)
            text += unit;
        return text;
    };
    const std::string umlaut = "\xC3\xA4", euro = "\xE2\x82\xAC", emoji = "\xF0\x9F\x98\x80";
    // With ".zip" taking 4 of the 250 bytes, 246 are left for the stem: 123 two-byte or 82
    // three-byte characters. Four-byte ones fit 61 times, 244 bytes, and the result stops at 248
    // because a 62nd would make 252. Trimming after the cut can shorten a name further: 245
    // letters and a blank fill the 246 bytes, then the blank goes, leaving 249 with the extension.
    const Case cases[] = {
        {"ascii", std::string(300, 'a') + ".zip", std::string(246, 'a') + ".zip"},
        {"two-byte characters stay whole", repeated(umlaut, 300) + ".zip", repeated(umlaut, 123) + ".zip"},
        {"three-byte characters stay whole", repeated(euro, 100) + ".zip", repeated(euro, 82) + ".zip"},
        {"four-byte characters stay whole", repeated(emoji, 100) + ".zip", repeated(emoji, 61) + ".zip"},
        {"no extension", std::string(300, 'a'), std::string(250, 'a')},
        {"an overlong extension is part of the name", "x." + std::string(300, 'b'), "x." + std::string(248, 'b')},
        {"exactly 250 bytes", std::string(246, 'c') + ".zip", std::string(246, 'c') + ".zip"},
        {"a dot left at the end of the cut goes", std::string(249, 'd') + "." + std::string(40, 'e'),
         std::string(249, 'd')},
        {"a blank left before the extension goes", std::string(245, 'f') + " " + std::string(10, 'g') + ".zip",
         std::string(245, 'f') + ".zip"},
        {"a megabyte", std::string(1 << 20, 'h') + ".iso", std::string(246, 'h') + ".iso"},
        {"a megabyte of escapes", repeated("%C3%A4", 1 << 18) + ".iso", repeated(umlaut, 123) + ".iso"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::string> safe = SafeFileName(c.name);
        // Stops here on nullopt, since the checks below dereference the result.
        ASSERT_TRUE(safe);
        EXPECT_EQ(*safe, c.expected);
        EXPECT_LE(safe->size(), safeFileNameMaxBytes);
        // QString replaces malformed UTF-8 while converting, so a character cut in half would not
        // come back as the same bytes.
        EXPECT_EQ(QString::fromStdString(*safe).toStdString(), *safe) << "not UTF-8";
    }
}

} // namespace
