// The handler in the process: the URL each command builds, which menu items show, and Kavo's own URL reader
// reading the values back.
#include "App/Intake/ExtensionUrl.h"
#include "SafariExtension/SafariExtensionHandler.h"
#include "SafariExtension/UrlOpener.h"

#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

namespace {

QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

class RecordingOpener : public UrlOpener {
public:
    bool open(const std::string& url, std::string& why) override
    {
        opened.push_back(url);
        why = "refused by the test";
        return succeed;
    }
    std::vector<std::string> opened;
    bool succeed = true;
};

TEST(SafariExtensionHandler, BuildsTheUrlOfEachCommand)
{
    struct Case {
        const char* command;
        const char* userInfo;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {"downloadWithKavo", R"({"clickLink":"http%3A%2F%2Fh%2Fa","referrer":"http%3A%2F%2Fr%2F"})",
         "openinkavoquon://downloadWithKavo?url=http%3A%2F%2Fh%2Fa&browser=Safari&referrer=http%3A%2F%2Fr%2F&cookie="},
        {"downloadSelectedWithKavo", R"({"urls":"L1%7C%7CL2","referrer":"R","cookie":"c%3D1"})",
         "openinkavoquon://"
         "downloadSelectedWithKavo?urlsCount=0&urls=L1%7C%7CL2&browser=Safari&referrer=R&cookie=c%3D1"},
        {"downloadSelectedWithKavo", R"({"urls":"L","urlsCount":"3","referrer":"R"})",
         "openinkavoquon://downloadSelectedWithKavo?urlsCount=3&urls=L&browser=Safari&referrer=R&cookie="},
        {"downloadAllWithKavo", R"({"allUrls":"L","allUrlsCount":12,"referrer":"R","cookie":7})",
         "openinkavoquon://downloadAllWithKavo?urlsCount=12&urls=L&browser=Safari&referrer=R&cookie=7"},
        // The links' own cookies, last, only when they came.
        {"downloadAllWithKavo", R"({"allUrls":"L1%7C%7CL2","referrer":"R","linkCookies":"a%3D1%0A"})",
         "openinkavoquon://downloadAllWithKavo?urlsCount=0&urls=L1%7C%7CL2&browser=Safari&referrer=R&cookie="
         "&linkCookies=a%3D1%0A"},
        // Values go in as they stand, empty ones too.
        {"downloadWithKavo", R"({"clickLink":"","referrer":""})",
         "openinkavoquon://downloadWithKavo?url=&browser=Safari&referrer=&cookie="},
        {"somethingElse", R"({"referrer":"R"})", "openinkavoquon://somethingElse&browser=Safari&referrer=R&cookie="},
        {"downloadWithKavo", R"({"clickLink":"L"})", std::nullopt},
        {"downloadWithKavo", R"({"referrer":"R"})", std::nullopt},
        {"downloadWithKavo", R"({"clickLink":5,"referrer":"R"})", std::nullopt},
        {"downloadAllWithKavo", R"({"allUrlsCount":2,"referrer":"R"})", std::nullopt},
        {"downloadSelectedWithKavo", R"({"urls":"L","referrer":["R"]})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.userInfo);
        EXPECT_EQ(SafariExtensionHandler::extensionURL(c.command, object(c.userInfo)), c.url);
    }
}

TEST(SafariExtensionHandler, KavoReadsBackWhatThePageScriptEncoded)
{
    struct Case {
        const char* command;
        const char* userInfo;
        std::map<std::string, std::string> read;
    };
    const Case cases[] = {
        {"downloadWithKavo",
         R"({"clickLink":"http%3A%2F%2Fh%2Fa%20b%3Fx%3D1%26y%3D2","referrer":"http%3A%2F%2Fr%2Fp","cookie":"s%3D1%3B%20t%3D2"})",
         {{"url", "http://h/a b?x=1&y=2"},
          {"referrer", "http://r/p"},
          {"cookie", "s=1; t=2"},
          {"browser", "Safari"},
          {"active_app", "Safari"}}},
        {"downloadAllWithKavo",
         R"({"allUrls":"http%3A%2F%2Fh%2F1%7C%7Cftp%3A%2F%2Fh%2F%C3%A9","allUrlsCount":2,"referrer":"R"})",
         {{"urls", "http://h/1||ftp://h/\u00e9"}, {"urlsCount", "2"}, {"referrer", "R"}, {"cookie", ""}}},
        {"downloadSelectedWithKavo",
         R"({"urls":"http%3A%2F%2Fh%2F1%7C%7Chttp%3A%2F%2Fi%2F2","referrer":"R","cookie":"","linkCookies":"s%3D1%3B%20t%3D%7C%7C%0A"})",
         {{"urls", "http://h/1||http://i/2"}, {"cookie", ""}, {"linkCookies", "s=1; t=||\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userInfo);
        const std::optional<std::string> url = SafariExtensionHandler::extensionURL(c.command, object(c.userInfo));
        ASSERT_TRUE(url);
        const ExtensionUrl::Request request = ExtensionUrl::read(*url, {});
        EXPECT_EQ(request.command, c.command);
        for (const auto& [key, value] : c.read) {
            SCOPED_TRACE(key);
            ASSERT_TRUE(request.params.count(key));
            EXPECT_EQ(request.params.at(key).toString(), value);
        }
    }
}

TEST(SafariExtensionHandler, HidesAnItemOnlyWhenItsLinkIsMissing)
{
    struct Case {
        const char* command;
        std::optional<const char*> userInfo;
        bool hidden;
    };
    const Case cases[] = {
        {"downloadSelectedWithKavo", std::nullopt, false},
        {"downloadWithKavo", std::nullopt, false},
        {"downloadSelectedWithKavo", R"({"referrer":"R"})", true},
        {"downloadSelectedWithKavo", R"({"urls":""})", false},
        {"downloadWithKavo", R"({"urls":"L"})", true},
        {"downloadWithKavo", R"({"clickLink":"L"})", false},
        {"downloadAllWithKavo", R"({})", false},
        {"other", R"({})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.userInfo.value_or("(none)"));
        const std::optional<QJsonObject> userInfo =
            c.userInfo ? std::optional<QJsonObject>(object(*c.userInfo)) : std::nullopt;
        EXPECT_EQ(SafariExtensionHandler::validateContextMenuItemWithCommand(c.command, userInfo), c.hidden);
    }
}

TEST(SafariExtensionHandler, OpensOnlyAWholeCommandAndTellsAFailure)
{
    RecordingOpener opener;
    SafariExtensionHandler handler(opener);
    EXPECT_EQ(handler.contextMenuItemSelectedWithCommand("downloadWithKavo", std::nullopt).result,
              SafariExtensionHandler::Result::Refused);
    EXPECT_EQ(handler.contextMenuItemSelectedWithCommand("downloadWithKavo", object(R"({"clickLink":"L"})")).result,
              SafariExtensionHandler::Result::Refused);
    EXPECT_TRUE(opener.opened.empty());

    const QJsonObject whole = object(R"({"clickLink":"L","referrer":"R"})");
    EXPECT_EQ(handler.contextMenuItemSelectedWithCommand("downloadWithKavo", whole).result,
              SafariExtensionHandler::Result::Opened);
    opener.succeed = false;
    const SafariExtensionHandler::Outcome failed =
        handler.contextMenuItemSelectedWithCommand("downloadWithKavo", whole);
    EXPECT_EQ(failed.result, SafariExtensionHandler::Result::Failed);
    EXPECT_EQ(failed.reason, "refused by the test");
    EXPECT_EQ(opener.opened, std::vector<std::string>(2, "openinkavoquon://downloadWithKavo?url=L&browser=Safari"
                                                         "&referrer=R&cookie="));
}

} // namespace
