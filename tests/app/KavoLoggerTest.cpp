// The console logger as the log file sees it: what reaches standard error for each level, with outside text
// that looks like a format written as it is.

#include "App/Log/KavoLogger.h"
#include "App/Log/AppLog.h"
#include "App/Log/LogLineEscaping.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// Standard error goes to a file while it exists.
class StandardErrorToFile {
public:
    explicit StandardErrorToFile(const std::string& path)
    {
        std::fflush(stderr);
        _saved = dup(STDERR_FILENO);
        std::FILE* file = std::fopen(path.c_str(), "w");
        dup2(fileno(file), STDERR_FILENO);
        std::fclose(file);
    }
    ~StandardErrorToFile()
    {
        std::fflush(stderr);
        dup2(_saved, STDERR_FILENO);
        close(_saved);
    }

private:
    int _saved = -1;
};

std::vector<std::string> linesOf(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(KavoLoggerTest, ErrorsAndInfoReachStandardErrorWithTheirLevelAndDebugWritesNothing)
{
    TestSupport::TempDir dir;
    const std::string path = dir.pathOf("stderr.txt");
    // What a server or a file name could bring: format directives that must stay text.
    const std::string outside = "http://127.0.0.1/%s%n%x/100%";
    {
        StandardErrorToFile redirect(path);
        KavoLogger::error("can't create folder: %s", outside.c_str());
        KavoLogger::debug("not written %s", outside.c_str());
        KavoLogger::info("port %d of %s", 8080, outside.c_str());
    }
    EXPECT_THAT(linesOf(path), ::testing::ElementsAre(::testing::EndsWith("error: can't create folder: " + outside),
                                                      ::testing::EndsWith("info: port 8080 of " + outside)));
}

// Outside text with line breaks, a terminal escape or a line separator stays inside its one line, whichever way it
// is logged.
TEST(KavoLoggerTest, ControlCharactersInALoggedTextCannotForgeALine)
{
    TestSupport::TempDir dir;
    const std::string path = dir.pathOf("stderr.txt");
    const std::string forged = "http://127.0.0.1/a\nerror: forged\r\x1b[2K\u2028b\tc\x7f";
    {
        StandardErrorToFile redirect(path);
        const LogLineEscaping escaping;
        KavoLogger::error("can't open %s", forged.c_str());
        qCWarning(kavoApp, "alert %s", forged.c_str());
    }
    const std::string shown = R"(http://127.0.0.1/a\nerror: forged\r\x1b[2K\u2028b\tc\x7f)";
    EXPECT_THAT(linesOf(path), ::testing::ElementsAre(::testing::EndsWith("error: can't open " + shown),
                                                      ::testing::EndsWith("alert " + shown)));
    EXPECT_EQ(LogLineEscaping::escaped(QString::fromUtf8("plain \u00e9 text")), QString::fromUtf8("plain \u00e9 text"));
}

} // namespace
