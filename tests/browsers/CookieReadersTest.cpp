/*
 * Checks which cookies the Firefox and Chromium readers answer for an address, and how the
 * Chromium reader treats values it cannot decipher. The fixture writes both databases into a
 * temporary folder before each test, with a row for nearly every rule: host, path, secure flag,
 * expiry, partition, unusable characters, wrong key. The tests then build readers on those paths
 * with a fixed clock and a counting keyring, and compare the whole answer string, so a wrong row,
 * a missing row or a changed order fails.
 */
#include "CookieDatabases.h"

#include "UI/Intake/Browsers/RVChromeCookiesStorage.h"
#include "UI/Intake/Browsers/RVFirefoxCookiesStorage.h"
#include "app/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace BrowserTests;
using namespace std::chrono_literals;

namespace {

// Used on both sides: SetUp enciphers the v11 rows with it and the fixture's keyring hands it to
// the reader. The two must agree or the v11 rows become undecipherable.
constexpr const char* v11Password = "kavo-test-v11";

// The same cookies in both browsers' databases; names ascend in insertion order, so that Firefox's row order and
// Chromium's index order agree.
class CookieReadersTest : public ::testing::Test {
protected:
    // Both connections are local, so they are closed again before a test opens its readers.
    void SetUp() override
    {
        const int64_t later = firefoxExpiry(24h);
        // One millisecond before the readers' "now", the closest expiry that is already past.
        const int64_t earlier = firefoxExpiry(-1ms);
        Database firefox(firefoxPath);
        firefox.exec(firefoxSchema);
        firefox.exec("BEGIN");
        // Rows that no expected answer contains are here to be left out: the expired one, the
        // partitioned and container ones, the values with a semicolon or a line feed, and the
        // empty value. A semicolon would end the cookie early in an answer that joins its pairs
        // with "; ".
        for (const FirefoxRow& row : std::vector<FirefoxRow>{
                 {"x.y.z", "a_host", "1", "/", later},
                 {"x.y.z", "b_files", "5", "/files", later},
                 {"x.y.z", "c_secure", "7", "/", later, 1},
                 {"x.y.z", "d_expired", "8", "/", earlier},
                 {"x.y.z", "e_partitioned", "9", "/", later, 0, "^partitionKey=%28https%2Cother.test%29"},
                 {"x.y.z", "e_container", "9", "/", later, 0, "^userContextId=2"},
                 {"x.y.z", "f1_semicolon", "a;b", "/", later},
                 {"x.y.z", "f2_control", "a\nb", "/", later},
                 {"x.y.z", "g_empty", "", "/", later},
                 {"x.y.z", "h_dl", "13", "/dl", later},
                 {".x.y.z", "i_dot", "2", "/", later},
                 {".y.z", "j_parent", "3", "/", later},
                 {"other.y.z", "k_sibling", "4", "/", later},
                 {"127.0.0.1", "l_ip", "10", "/", later},
                 {".0.0.1", "m_ip_suffix", "11", "/", later},
                 {"a'or'1'='1", "n_quote", "12", "/", later},
             })
            firefox.add(row);
        firefox.exec("COMMIT");

        const int64_t until = chromiumExpiry(24h);
        // The v10 values use a fixed password, so they can be read without the keyring; the v11
        // values below need its answer.
        const auto v10 = [](const std::string& host, const std::string& value) {
            return chromiumCipher("v10", "peanuts", host, value);
        };
        const auto v11 = [](const std::string& host, const std::string& value) {
            return chromiumCipher("v11", v11Password, host, value);
        };
        Database chromium(chromiumPath);
        chromium.exec(chromiumSchema);
        chromium.exec("BEGIN");
        // Two rows are broken on purpose. h_wrong_key is enciphered with another password;
        // h_wrong_hash has the right key but starts with the hash of other.y.z while it is stored
        // under x.y.z. o_session has an expiry of 0 and is still expected in the answers, so 0
        // must not be taken for a time long past.
        for (const ChromiumRow& row : std::vector<ChromiumRow>{
                 {"x.y.z", "a_host", "1", "", "/", until},
                 {"x.y.z", "b_files", "", v11("x.y.z", "5"), "/files", until},
                 {"x.y.z", "c_secure", "", v10("x.y.z", "7"), "/", until, 1},
                 {"x.y.z", "d_expired", "", v10("x.y.z", "8"), "/", chromiumExpiry(-1ms)},
                 {"x.y.z", "e_partitioned", "", v10("x.y.z", "9"), "/", until, 0, "https://other.test"},
                 {"x.y.z", "f1_semicolon", "", v10("x.y.z", "a;b"), "/", until},
                 {"x.y.z", "f2_control", "", v10("x.y.z", "a\x01"), "/", until},
                 {"x.y.z", "g_empty", "", "", "/", until},
                 {"x.y.z", "h_dl", "", v11("x.y.z", "13"), "/dl", until},
                 {"x.y.z", "h_wrong_key", "", chromiumCipher("v11", "another", "x.y.z", "15"), "/", until},
                 {"x.y.z", "h_wrong_hash", "", v10("other.y.z", "16"), "/", until},
                 {"x.y.z", "o_session", "", v10("x.y.z", "14"), "/", 0},
                 {".x.y.z", "i_dot", "", v10(".x.y.z", "2"), "/", until},
                 {".y.z", "j_parent", "", v10(".y.z", "3"), "/", until},
                 {"other.y.z", "k_sibling", "", v10("other.y.z", "4"), "/", until},
                 {"127.0.0.1", "l_ip", "", v10("127.0.0.1", "10"), "/", until},
                 {".0.0.1", "m_ip_suffix", "", v10(".0.0.1", "11"), "/", until},
                 {"a'or'1'='1", "n_quote", "", v10("a'or'1'='1", "12"), "/", until},
             })
            chromium.add(row);
        chromium.exec("COMMIT");
    }

    RVCookiesStorage::Clock clock = [] { return testNow; };
    int passwordAsked = 0;
    // The lambda keeps a pointer to the fixture and counts its calls there, so a reader that holds
    // it must not outlive the test.
    RVChromeCookiesStorage::KeyringPassword keyring = [this]() -> std::optional<std::string> {
        ++passwordAsked;
        return v11Password;
    };

    // Must be declared before the two paths: members are initialised in order of declaration, and
    // both paths are made from this folder.
    TestSupport::TempDir folder{"kavo-browsers"};
    const std::string firefoxPath = folder.pathOf("cookies.sqlite");
    const std::string chromiumPath = folder.pathOf("Cookies");
};

TEST_F(CookieReadersTest, AnswerTheCookiesEachBrowserWouldSend)
{
    struct Case {
        const char* url;
        const char* firefox;
        const char* chromium;
    };
    const Case cases[] = {
        // The parent domain's, the host's own in row order, then the Domain= cookie of the host itself.
        {"http://x.y.z/dl/f.zip", "j_parent=3; a_host=1; h_dl=13; i_dot=2; ",
         "j_parent=3; a_host=1; h_dl=13; o_session=14; i_dot=2; "},
        {"https://x.y.z/files/a.bin", "j_parent=3; a_host=1; b_files=5; c_secure=7; i_dot=2; ",
         "j_parent=3; a_host=1; b_files=5; c_secure=7; o_session=14; i_dot=2; "},
        // A path matches at a "/" only; no path is "/".
        {"http://x.y.z/filesx", "j_parent=3; a_host=1; i_dot=2; ", "j_parent=3; a_host=1; o_session=14; i_dot=2; "},
        {"http://x.y.z", "j_parent=3; a_host=1; i_dot=2; ", "j_parent=3; a_host=1; o_session=14; i_dot=2; "},
        {"http://X.Y.Z/files", "j_parent=3; a_host=1; b_files=5; i_dot=2; ",
         "j_parent=3; a_host=1; b_files=5; o_session=14; i_dot=2; "},
        {"http://other.y.z/", "j_parent=3; k_sibling=4; ", "j_parent=3; k_sibling=4; "},
        {"http://y.z/", "j_parent=3; ", "j_parent=3; "},
        // An address matches only itself, never a "suffix" of its digits.
        {"http://127.0.0.1/", "l_ip=10; ", "l_ip=10; "},
        // A quote never reaches a statement: a parsed address has no such host.
        {"http://a'or'1'='1/", "", ""},
        {"http://nothing.test/", "", ""},
    };
    // One reader of each kind serves all the addresses, so the password count below covers the
    // whole loop.
    RVFirefoxCookiesStorage firefox(firefoxPath, clock);
    RVChromeCookiesStorage chromium(chromiumPath, clock, keyring);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.url);
        const QUrl url(QString::fromUtf8(test.url));
        EXPECT_EQ(firefox.getCookiesWithUrl(url), test.firefox);
        EXPECT_EQ(chromium.getCookiesWithUrl(url), test.chromium);
    }
    // The keyring's password is asked for once, however many values need it.
    EXPECT_EQ(passwordAsked, 1);
}

// The two rows counted are h_wrong_key and h_wrong_hash. Both have the path "/" and no secure
// flag, so the plain http address reaches them.
TEST_F(CookieReadersTest, CountUndecipherableRowsInOneLogLine)
{
    RVChromeCookiesStorage chromium(chromiumPath, clock, keyring);
    // Created before the lookup, so that the line the lookup writes is captured.
    AppTests::LogCapture log;
    chromium.getCookiesWithUrl(QUrl("http://x.y.z/"));
    std::vector<std::string> lines;
    for (const std::string& line : log.lines())
        if (line.find("deciphered") != std::string::npos)
            lines.push_back(line);
    // An ASSERT, since the checks below read lines[0].
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("2 of x.y.z"), std::string::npos) << lines[0];
    // Nothing of a cookie's value in the log.
    EXPECT_EQ(lines[0].find("15"), std::string::npos);
}

// Compared with the same folder in the first test, b_files is missing because it is a v11 value,
// while c_secure, i_dot and the other v10 values are still read.
TEST_F(CookieReadersTest, WithoutTheKeyringPasswordOnlyV11ValuesAreSkipped)
{
    RVChromeCookiesStorage chromium(chromiumPath, clock, [] { return std::nullopt; });
    EXPECT_EQ(chromium.getCookiesWithUrl(QUrl("https://x.y.z/files/")),
              "j_parent=3; a_host=1; c_secure=7; o_session=14; i_dot=2; ");
}

// The schema's version is lowered to 23 and the value is enciphered with an empty host, which
// leaves out the hash. The plaintext is then the 6 bytes of abc123, so a reader that still
// expected a 32-byte hash in front could not return it.
TEST_F(CookieReadersTest, OlderChromiumValuesCarryNoHostHash)
{
    Database old(folder.pathOf("Old"));
    old.exec(chromiumSchema);
    old.exec("UPDATE meta SET value = '23' WHERE key = 'version'");
    // Before version 24 the value is enciphered as it stands.
    old.add(ChromiumRow{"x.y.z", "sid", "", chromiumCipher("v10", "peanuts", "", "abc123"), "/", 0});
    RVChromeCookiesStorage chromium(folder.pathOf("Old"), clock, keyring);
    EXPECT_EQ(chromium.getCookiesWithUrl(QUrl("http://x.y.z/")), "sid=abc123; ");
}

} // namespace
