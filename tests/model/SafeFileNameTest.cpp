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
        {"a\x01" "b\x1f\x7f.txt", "a_b__.txt"},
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
        {"  spaced.zip  ", "spaced.zip"},
        {".hidden", ".hidden"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeFileName(c.name), c.expected) << "name: " << c.name;
}

TEST(SafeFileName, LongNamesAreCutTo255BytesKeepingTheExtension)
{
    struct Case {
        const char* what;
        std::string name;
        std::string expected;
    };
    std::string umlauts;
    for (int i = 0; i < 300; ++i)
        umlauts += "\xC3\xA4";
    const Case cases[] = {
        {"ascii", std::string(300, 'a') + ".zip", std::string(251, 'a') + ".zip"},
        {"two-byte characters stay whole", umlauts + ".zip", umlauts.substr(0, 250) + ".zip"},
        {"no extension", std::string(300, 'a'), std::string(255, 'a')},
        {"an overlong extension is part of the name", "x." + std::string(300, 'b'), "x." + std::string(253, 'b')},
        {"exactly 255 bytes", std::string(251, 'c') + ".zip", std::string(251, 'c') + ".zip"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> safe = SafeFileName(c.name);
        ASSERT_TRUE(safe) << c.what;
        EXPECT_EQ(*safe, c.expected) << c.what;
        EXPECT_LE(safe->size(), 255u) << c.what;
        EXPECT_EQ(QString::fromStdString(*safe).toStdString(), *safe) << c.what << ": not UTF-8";
    }
}

} // namespace
