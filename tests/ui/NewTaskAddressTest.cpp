// The new-download dialog's address rules: what is sent as the URL, which texts are refused and how, and the
// file name the download is saved under.
#include "UI/Intake/NewTaskAddress.h"

#include <gtest/gtest.h>

namespace {

using NewTaskAddress::Verdict;

TEST(NewTaskAddress, TheEnteredUrlGetsASchemeWhenItHasNoneAndIsJudgedOnConfirm)
{
    struct Case {
        const char* text;
        const char* url;
        Verdict verdict;
        const char* quotedUrl;
        const char* fileName;
    };
    const Case cases[] = {
        {"example.com/a/b.zip", "http://example.com/a/b.zip", Verdict::accepted, "", "b.zip"},
        {"HTTP://x/y", "HTTP://x/y", Verdict::accepted, "", "y"},
        {"ftp://files.example.org/pub/f%20g.tar", "ftp://files.example.org/pub/f%20g.tar", Verdict::accepted, "",
         "f g.tar"},
        {"sftp://host.example/f.zip", "sftp://host.example/f.zip", Verdict::invalidScheme,
         "\"sftp://host.example/f.zip\"", "f.zip"},
        {"mailto:a@b", "mailto:a@b", Verdict::invalidUrl, "", "a@b"},
        // Blanks around an address are no part of it; blanks alone are no address.
        {"   ", "", Verdict::invalidUrl, "", "index.html"},
        {"  example.com/a/b.zip ", "http://example.com/a/b.zip", Verdict::accepted, "", "b.zip"},
        {"x/", "http://x/", Verdict::accepted, "", "index.html"},
        {"http://example.com", "http://example.com", Verdict::accepted, "", "index.html"},
        // A port after a bare host is no scheme.
        {"host:8080/f.zip", "http://host:8080/f.zip", Verdict::accepted, "", "f.zip"},
        {"host:8080", "http://host:8080", Verdict::accepted, "", "index.html"},
        {"http://x:99999999/a", "", Verdict::invalidUrl, "", "index.html"},
        // Escapes stay as typed; a refused address is quoted without its login, however its password is escaped.
        {"http://h/q%3Fx%2541.bin?s=%2B%2F%3D", "http://h/q%3Fx%2541.bin?s=%2B%2F%3D", Verdict::accepted, "",
         "q?x%41.bin"},
        {"sftp://ann:pa%2Fss%3Fw%23d@h/d.bin", "sftp://ann:pa%2Fss%3Fw%23d@h/d.bin", Verdict::invalidScheme,
         "\"sftp://h/d.bin\"", "d.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string url = NewTaskAddress::getUrl(c.text);
        EXPECT_EQ(url, c.url);
        const NewTaskAddress::Check check = NewTaskAddress::checkInputData(url);
        EXPECT_EQ(check.verdict, c.verdict);
        EXPECT_EQ(check.quotedUrl, c.quotedUrl);
        EXPECT_EQ(NewTaskAddress::getFileNameFromUrl(c.text), c.fileName);
    }
}

TEST(NewTaskAddress, TheNewNameIsOneTrimmedFileNameWithAnExtension)
{
    struct Case {
        const char* entered;
        bool editing;
        const char* editedFileName;
        const char* proposed;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"", false, "", "a.pdf", std::nullopt},
        {"   ", false, "", "a.pdf", std::nullopt},
        {".", false, "", "a.pdf", std::nullopt},
        {"..", false, "", "a.pdf", std::nullopt},
        {"../..", true, "old.zip", "a.pdf", std::nullopt},
        {"..x.zip", false, "", "a.pdf", "x.zip"},
        {"report", false, "", "a.pdf", "report.pdf"},
        {"  report.txt \n", false, "", "a.pdf", "report.txt"},
        {"dir/sub/report", false, "", "a.pdf", "report.pdf"},
        {".hidden", false, "", "a.pdf", "hidden.pdf"},
        {"plain", false, "", "index", "plain"},
        {"new", true, "old.zip", "a.pdf", "new.zip"},
        {" new ", true, "old.zip", "a.pdf", "new.zip"},
        // Editing never reaches out of the task's folder.
        {"../../x", true, "old.zip", "a.pdf", "x.zip"},
        {"..y", true, "old.zip", "a.pdf", "y.zip"},
        {"other.tar", true, "old.zip", "a.pdf", "other.tar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.entered + "\"" + (c.editing ? " editing" : ""));
        EXPECT_EQ(NewTaskAddress::getRename({c.entered, c.editing, c.editedFileName, c.proposed}), c.expected);
    }
}

} // namespace
