// The file name a new task gets: byte limits at whole characters, stand-ins for URLs without a name, and names
// that try to leave the chosen folder.
#include "IntakeFixture.h"

#include "App/Intake/TaskNames.h"

#include <QString>

#include <fstream>

namespace AppTests {
namespace {

using Platform::Dictionary;
namespace fs = std::filesystem;

std::string repeated(std::string_view piece, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

bool isWholeUtf8(const std::string& text)
{
    const QString decoded = QString::fromUtf8(text.data(), qsizetype(text.size()));
    return decoded.toUtf8().toStdString() == text && !decoded.contains(QChar::ReplacementCharacter);
}

struct NameCase {
    const char* title;
    std::string url;
    std::optional<std::string> newName;
    std::string expected;
};

using IntakeNamesTest = IntakeFixture;

TEST_F(IntakeNamesTest, NamesFitTheFileSystemAndStayInTheChosenFolder)
{
    const std::vector<NameCase> cases = {
        {"a 300-character name keeps its extension in 250 bytes", "http://127.0.0.1/a", repeated("a", 300) + ".mp4",
         repeated("a", 246) + ".mp4"},
        {"two-byte characters are cut whole", "http://127.0.0.1/a", repeated("é", 200) + ".mp4",
         repeated("é", 123) + ".mp4"},
        {"three-byte characters are cut whole", "http://127.0.0.1/a", repeated("日", 100) + ".mkv",
         repeated("日", 82) + ".mkv"},
        {"four-byte characters are cut whole", "http://127.0.0.1/a", repeated("😀", 70) + ".zip",
         repeated("😀", 61) + ".zip"},
        {"a long name in the URL", "http://127.0.0.1/d/" + repeated("%E6%97%A5", 100) + ".iso", std::nullopt,
         repeated("日", 82) + ".iso"},
        {"an FTP URL without a name", "ftp://127.0.0.1/", std::nullopt, "noname"},
        {"an HTTP URL without a name", "http://127.0.0.1/", std::nullopt, "index.html"},
        {"a name with folders keeps its last part", "http://127.0.0.1/a", "../../x", "x"},
        {"an escaped separator is no way out", "http://127.0.0.1/file.bin", "%252F..", "file.bin"},
        {"nor a twice-escaped one in the URL", "ftp://127.0.0.1/%252F..", std::nullopt, "noname.1"},
        {"an escaped name is decoded", "http://127.0.0.1/a", "report%20final.pdf", "report final.pdf"},
        {"a name already in the folder is numbered", "http://127.0.0.1/a", "taken.pdf", "taken.1.pdf"},
        {"and a long one stays in 250 bytes", "http://127.0.0.1/a", repeated("t", 300) + ".pdf",
         repeated("t", 244) + ".1.pdf"},
    };
    std::ofstream(folder / "taken.pdf") << "the user's";
    std::ofstream(folder / (repeated("t", 246) + ".pdf")) << "the user's";

    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.title);
        Dictionary params{{"url", c.url}, {"savePath", folder.string()}};
        if (c.newName)
            params["newName"] = *c.newName;
        const RVUrl::Ptr task = add(params);
        ASSERT_TRUE(task);
        const std::string name = task->targetFileName();
        EXPECT_EQ(name, c.expected);
        EXPECT_LE(name.size(), 250u);
        EXPECT_TRUE(isWholeUtf8(name));
        EXPECT_EQ(fs::path(task->targetFilePath().value_or("")).parent_path(), folder);
        EXPECT_EQ(task->redirectFile(), name);
        const fs::path package = task->wrapperPath();
        EXPECT_TRUE(fs::is_directory(package));
        EXPECT_LE(package.filename().string().size(), 255u);
        EXPECT_EQ(package.parent_path(), folder);
    }
    // "../../x" left nothing above the folder.
    for (const fs::path& above : {folder.parent_path(), folder.parent_path().parent_path()}) {
        EXPECT_FALSE(fs::exists(above / "x"));
        EXPECT_FALSE(fs::exists(above / "x.kavo"));
    }
}

// Two tasks of one name in one folder would share a package.
TEST_F(IntakeNamesTest, ASecondTaskOfTheSameNameGetsANumberedName)
{
    const Dictionary params{{"url", "http://127.0.0.1/movie.mp4"}, {"savePath", folder.string()}};
    const RVUrl::Ptr first = add(params);
    const RVUrl::Ptr second = add(params);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->targetFileName(), "movie.mp4");
    EXPECT_EQ(second->targetFileName(), "movie.1.mp4");
    EXPECT_NE(first->wrapperPath(), second->wrapperPath());
}

// The same gate serves the names servers give by redirect or Content-Disposition.
TEST_F(IntakeNamesTest, AServerGivenNameIsStoredSafeAndFreeOfOtherTasks)
{
    const RVUrl::Ptr owner = add({{"url", "http://127.0.0.1/movie.mp4"}, {"savePath", folder.string()}});
    ASSERT_TRUE(owner);
    const uint32_t other = owner->uidValue() + 1;
    struct Case {
        const char* title;
        std::optional<std::string> name;
        std::string fallback;
        uint32_t uid;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a plain name", "a:b.zip", "", other, "a:b.zip"},
        {"a path keeps its last part", "../../etc/passwd", "", other, "passwd"},
        {"an invisible reversal is dropped", "x\u202Efdp.exe", "", other, "xfdp.exe"},
        {"nothing usable and no stand-in", "%252F..", "", other, std::nullopt},
        {"nothing usable: the stand-in", "%252F..", "index.html", other, "index.html"},
        {"no name: the stand-in", std::nullopt, "noname", other, "noname"},
        {"another task's name is numbered", "movie.mp4", "", other, "movie.1.mp4"},
        {"the task's own name stays", "movie.mp4", "", owner->uidValue(), "movie.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(TaskNames::storedFileName(*face().tasker(), c.name, folder.string(), c.uid, c.fallback), c.expected);
    }
}

} // namespace
} // namespace AppTests
