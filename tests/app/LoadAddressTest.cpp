// The launch's note of where the program was loaded, checked against the kernel's own map of this process.
#include "App/Scripting/KavoService.h"
#include "AppFixture.h"
#include "LogCapture.h"

#include <fstream>
#include <sstream>

namespace AppTests {
namespace {

// The address at which the file's first byte is mapped, from /proc/self/maps; 0 when it is not mapped.
std::uintptr_t mappedStart(const std::filesystem::path& file)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // A line reads as range, permissions, offset, device, inode and path. The path is taken as
        // the rest of the line after the padding, because it may hold spaces that >> would stop
        // at.
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode, path;
        fields >> range >> permissions >> offset >> device >> inode;
        std::getline(fields >> std::ws, path);
        // A file is mapped in several pieces, and only the one at offset 0 holds its first byte.
        // For a range "7f12a000-7f12b000" at offset "00000000" the result is 0x7f12a000.
        if (path == file.string() && std::stoull(offset, nullptr, 16) == 0)
            return std::stoull(range.substr(0, range.find('-')), nullptr, 16);
    }
    return 0;
}

// The first mapped file whose name holds the text.
std::filesystem::path mappedFile(const std::string& text)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // The path is the last field, so everything from the first slash on is the file's name;
        // lines without a slash are passed over.
        const size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(text, slash) != std::string::npos)
            return line.substr(slash);
    }
    return {};
}

// Lower-case digits without prefix or padding, so address 0 gives "0" and the logged text for it
// ends in "(0x0)".
std::string hex(std::uintptr_t address)
{
    std::ostringstream text;
    text << std::hex << address;
    return text.str();
}

using LoadAddressTest = AppFixture;

TEST_F(LoadAddressTest, TheLoggedAddressIsWhereTheExecutablesHeaderIsMapped)
{
    // The map lists resolved paths and mappedStart compares them as plain strings, so the link in
    // /proc has to be resolved first.
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
    const std::filesystem::path link = home.pathOf("kavo-link");
    std::filesystem::create_symlink(self, link);
    const std::filesystem::path library = mappedFile("libQt6Core");
    ASSERT_FALSE(library.empty());
    // A 0 here would make the cases below expect the same answer as for a file that is not loaded.
    ASSERT_NE(mappedStart(self), 0u);
    ASSERT_NE(mappedStart(library), 0u);
    struct Case {
        const char* title;
        std::filesystem::path executable;
        std::uintptr_t address;
    };
    const std::vector<Case> cases = {
        {"this program", "/proc/self/exe", mappedStart(self)},
        {"through a symbolic link", link, mappedStart(self)},
        {"a library it loaded", library, mappedStart(library)},
        {"a file not loaded", home.pathOf("kavo-link-missing"), 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        // Each case needs its own capture: the first two expect the same address, so a line left
        // from the first would satisfy the second.
        LogCapture log;
        EXPECT_EQ(KavoService::dumpLoadAddresses("com.tarvex.Kavo3", test.executable), test.address);
        EXPECT_TRUE(log.contains("com.tarvex.Kavo3 : load address (0x" + hex(test.address) + ")"));
    }
}

TEST_F(LoadAddressTest, LaunchNotesWhereTheProgramWasLoaded)
{
    LogCapture log;
    launch();
    const std::uintptr_t start = mappedStart(std::filesystem::canonical("/proc/self/exe"));
    ASSERT_NE(start, 0u);
    EXPECT_TRUE(log.contains("com.tarvex.Kavo3 : load address (0x" + hex(start) + ")"));
}

} // namespace
} // namespace AppTests
