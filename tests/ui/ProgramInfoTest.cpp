/*
 * Checks the program's compiled-in information and the opening of the web addresses it holds. The
 * opener is passed in as a function, so the tests record the URLs and no browser starts. One test
 * uses the real dictionary, the other small ones with a single good, missing or malformed address.
 */
#include "support/ui/UiFixture.h"

#include "UI/Controls/ProgramInfo.h"

#include <QtCore/QCoreApplication>

#include <string>
#include <vector>

using namespace UiTest;

namespace {

class ProgramInfoTest : public UiFixture {};

TEST_F(ProgramInfoTest, CompiledInDictionaryNamesTheProgramAndItsPages)
{
    const Platform::Dictionary& info = ProgramInfo::infoDictionary();
    EXPECT_EQ(Platform::lookup(info, "CFBundleName").toString(), "Kavo");
    EXPECT_EQ(Platform::lookup(info, "CFBundleVersion").toString(), KAVO_PROJECT_VERSION);
    const std::string shortVersion = Platform::lookup(info, "CFBundleShortVersionString").toString();
    EXPECT_FALSE(shortVersion.empty());
    // rfind() from position 0 can match only at the start, so this says that the short version is
    // a prefix of the full one.
    EXPECT_EQ(std::string(KAVO_PROJECT_VERSION).rfind(shortVersion, 0), 0u) << shortVersion;

    // The Help menu's two pages open the compiled-in addresses.
    std::vector<QUrl> opened;
    // Answers true, as an opener that succeeded would; the two actions are expected to pass that
    // answer on.
    const auto record = [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    EXPECT_TRUE(ProgramInfo::showHelpAction(record));
    EXPECT_TRUE(ProgramInfo::homePageAction(record));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], ProgramInfo::addressForKey(info, "KavoHelpURL"));
    EXPECT_EQ(opened[1], ProgramInfo::addressForKey(info, "KavoHomePageURL"));
    EXPECT_EQ(opened[0].scheme(), "https");
    EXPECT_NE(opened[0], opened[1]);
}

TEST_F(ProgramInfoTest, OpensOnlyUsableAddresses)
{
    struct Case {
        const char* name;
        Platform::Value value;
        const char* opened; // null: nothing opens
    };
    // Only an absolute, well-formed address opens. A wrong type, an empty text, a relative path, a
    // space in the scheme and an escape that isn't hexadecimal are refused.
    const Case cases[] = {
        {"page", Platform::Value(std::string("https://example.org/help")), "https://example.org/help"},
        {"missing", Platform::Value(), nullptr},
        {"number", Platform::Value(int64_t(7)), nullptr},
        {"empty", Platform::Value(std::string()), nullptr},
        {"relative", Platform::Value(std::string("help/index.html")), nullptr},
        {"bad scheme", Platform::Value(std::string("ht tp://example.org")), nullptr},
        {"bad escape", Platform::Value(std::string("https://example.org/%zz")), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::Dictionary info;
        // The absent row leaves the key out altogether, so it tests a missing entry and not an
        // entry with an absent value.
        if (!c.value.isAbsent())
            info["KavoHelpURL"] = c.value;
        std::vector<QUrl> opened;
        const bool answered = ProgramInfo::openAddressForKey("KavoHelpURL", info, [&](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        // A refusal must show twice: the answer is false, and the opener was not called.
        EXPECT_EQ(answered, c.opened != nullptr);
        if (c.opened)
            EXPECT_EQ(opened, std::vector<QUrl>{QUrl(QString::fromLatin1(c.opened))});
        else
            EXPECT_TRUE(opened.empty());
    }
}

} // namespace
