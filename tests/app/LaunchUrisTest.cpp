// The command line as the running Kavo's Open takes it, and which entries of an Open are files.
#include "App/Intake/LaunchUris.h"

#include <gtest/gtest.h>

namespace {

// Nine words go in and eight entries come out, since the empty word is dropped. A scheme cannot
// begin with a digit, so "2024:notascheme.kavo" counts as a relative path. Escapes and plus signs
// in the URIs must come through unchanged, while "../up/task.kavo" against "/home/user/work" folds
// to "/home/user/up/task.kavo".
TEST(LaunchUrisTest, WordsWithASchemeStayAsWrittenAndOtherWordsBecomeAbsolutePaths)
{
    const std::vector<std::string> words = {
        "http://127.0.0.1/a%20b?q=%41&x=a+b",
        "openinkavo3://downloadWithKavo?url=x&cookie=a=b",
        "rstkp://?scheduleState=1",
        "file:///tmp/a.kavo",
        "saved/task.kavo",
        "../up/task.kavo",
        "/abs/task.kavo",
        "2024:notascheme.kavo",
        "",
    };
    EXPECT_EQ(LaunchUris::fromArguments(words, "/home/user/work"),
              (std::vector<std::string>{
                  "http://127.0.0.1/a%20b?q=%41&x=a+b", "openinkavo3://downloadWithKavo?url=x&cookie=a=b",
                  "rstkp://?scheduleState=1", "file:///tmp/a.kavo", "/home/user/work/saved/task.kavo",
                  "/home/user/up/task.kavo", "/abs/task.kavo", "/home/user/work/2024:notascheme.kavo"}));
}

// Only file URIs are percent-decoded, their scheme matches in either case, and their host must be
// empty or localhost. "filez" shows that the whole scheme is compared, and a file URI inside
// another URI's path or query does not count.
TEST(LaunchUrisTest, LocalFilesAreAbsolutePathsAndFileUrisOfThisMachine)
{
    struct Case {
        std::string uri;
        std::optional<std::filesystem::path> file;
    };
    const std::vector<Case> cases = {
        {"/tmp/a b.kavo", "/tmp/a b.kavo"},
        {"file:///tmp/a%20b.kavo", "/tmp/a b.kavo"},
        {"FILE:///tmp/x.kavo", "/tmp/x.kavo"},
        {"file://localhost/tmp/x.kavo", "/tmp/x.kavo"},
        {"file://otherhost/tmp/x.kavo", std::nullopt},
        {"http://127.0.0.1/file:///tmp/x.kavo", std::nullopt},
        {"openinkavo3://downloadWithKavo?url=file%3A%2F%2F%2Fetc%2Fpasswd", std::nullopt},
        {"relative/x.kavo", std::nullopt},
        {"filez:///tmp/x.kavo", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(LaunchUris::localFile(c.uri), c.file);
    }
}

} // namespace
