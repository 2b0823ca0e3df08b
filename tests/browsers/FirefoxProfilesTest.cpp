/*
 * Checks which cookies.sqlite is chosen from the Firefox folders of a home. Each case lists the
 * files to write and the path expected back; the loop writes them into a fresh temporary home,
 * passes both roots to FirefoxProfiles::cookiesPath and compares the result. The cases settle the
 * order of preference: the older root before the newer, the profile named for an install before
 * the one marked Default=1, and a profile without cookies passed over.
 */
#include "UI/Intake/Browsers/FirefoxProfiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Profile folders under the two roots a Firefox may use, with the ini files it writes.
TEST(FirefoxProfilesTest, FindsTheCookiesOfTheProfileInUse)
{
    const std::string installs = "[4F96D1932A9F858E]\nDefault=b.default-esr\nLocked=1\n";
    // The install section names b.default-esr while Default=1 marks a.default. The two disagree on
    // purpose, so the result shows which of them was followed.
    const std::string profilesIni = "[Install4F96D1932A9F858E]\nDefault=b.default-esr\nLocked=1\n\n"
                                    "[Profile1]\nName=default\nIsRelative=1\nPath=a.default\nDefault=1\n\n"
                                    "[Profile0]\nName=default-esr\nIsRelative=1\nPath=b.default-esr\n\n"
                                    "[General]\nStartWithLastProfile=1\nVersion=2\n";
    const std::string defaultOnly = "[Profile0]\nName=default\nIsRelative=1\nPath=a.default\nDefault=1\n";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files; // relative path -> content
        const char* expected; // relative to the home, "" for none
    };
    // In the third case both ini files name b.default-esr, but that folder holds only prefs.js, so
    // the search goes on to a.default, which is marked Default=1 and has cookies. The last case
    // has a cookies file but no ini file, and nothing is found: folders are not searched by
    // themselves.
    const Case cases[] = {
        // Firefox makes an empty "default" profile marked Default=1 beside the one it uses.
        {"installs.ini names the profile in use",
         {{".config/mozilla/firefox/installs.ini", "[4F96D1932A9F858E]\nDefault=b.default-esr\n"},
          {".config/mozilla/firefox/profiles.ini", defaultOnly},
          {".config/mozilla/firefox/a.default/times.json", "{}"},
          {".config/mozilla/firefox/b.default-esr/cookies.sqlite", "b"}},
         ".config/mozilla/firefox/b.default-esr/cookies.sqlite"},
        {"profiles.ini's install section without installs.ini",
         {{".mozilla/firefox/profiles.ini", profilesIni},
          {".mozilla/firefox/a.default/cookies.sqlite", "a"},
          {".mozilla/firefox/b.default-esr/cookies.sqlite", "b"}},
         ".mozilla/firefox/b.default-esr/cookies.sqlite"},
        {"a named profile without cookies is passed over",
         {{".mozilla/firefox/installs.ini", installs},
          {".mozilla/firefox/profiles.ini", profilesIni},
          {".mozilla/firefox/a.default/cookies.sqlite", "a"},
          {".mozilla/firefox/b.default-esr/prefs.js", ""}},
         ".mozilla/firefox/a.default/cookies.sqlite"},
        {"Default=1 with an absolute path",
         {{".mozilla/firefox/profiles.ini", "[Profile0]\nName=x\nIsRelative=0\nPath=@HOME@/elsewhere/x\nDefault=1\n"},
          {"elsewhere/x/cookies.sqlite", "x"}},
         "elsewhere/x/cookies.sqlite"},
        {"the older root before the newer",
         {{".mozilla/firefox/profiles.ini", defaultOnly},
          {".mozilla/firefox/a.default/cookies.sqlite", "old"},
          {".config/mozilla/firefox/installs.ini", installs},
          {".config/mozilla/firefox/b.default-esr/cookies.sqlite", "new"}},
         ".mozilla/firefox/a.default/cookies.sqlite"},
        {"the newer root when the older has no cookies",
         {{".mozilla/firefox/profiles.ini", defaultOnly},
          {".mozilla/firefox/a.default/prefs.js", ""},
          {".config/mozilla/firefox/installs.ini", installs},
          {".config/mozilla/firefox/b.default-esr/cookies.sqlite", "new"}},
         ".config/mozilla/firefox/b.default-esr/cookies.sqlite"},
        {"no ini file at all", {{".mozilla/firefox/a.default/cookies.sqlite", "a"}}, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new home for each case, so that files of an earlier case cannot be found by a later
        // one.
        TestSupport::TempDir home{"kavo-home"};
        // Taken by value because the content is changed below, while the case itself is const.
        for (auto [path, content] : test.files) {
            // An absolute profile path is known only once the home exists, so the table holds a
            // mark of 6 characters. "Path=@HOME@/elsewhere/x" becomes the path of elsewhere/x in
            // this home; the loop ends when no mark is left.
            for (size_t at; (at = content.find("@HOME@")) != std::string::npos;)
                content.replace(at, 6, home.path());
            home.writeFile(path, content);
        }
        // The order of the roots is the order of preference.
        const auto found =
            FirefoxProfiles::cookiesPath({home.pathOf(".mozilla/firefox"), home.pathOf(".config/mozilla/firefox")});
        // No result and an expected "" both become an empty string; any other expectation is
        // joined to the home first.
        EXPECT_EQ(found ? found->string() : "", *test.expected ? home.pathOf(test.expected) : "");
    }
}

} // namespace
