// What the host takes from the extension and what it refuses before anything is opened.
#include "SafariExtension/HostInput.h"

#include <gtest/gtest.h>

namespace {

std::string linksOf(int count)
{
    std::string links;
    for (int i = 0; i < count; ++i)
        links += (i ? "%7C%7C" : "") + std::string("http%3A%2F%2Fh%2F") + std::to_string(i);
    return links;
}

TEST(HostInput, TakesWellFormedMessagesOfEachShape)
{
    const std::string cases[] = {
        R"({"command":"downloadWithKavo","userInfo":{"clickLink":"https%3A%2F%2Fh%2Fa%20b","referrer":""}})",
        R"({"command":"downloadWithKavo","userInfo":{"clickLink":"FTP%3A%2F%2Fh%2F","referrer":"R","cookie":12}})",
        R"({"command":"downloadSelectedWithKavo","userInfo":{"urls":"http%3A%2F%2Fh%2F1%7C%7Chttp%3A%2F%2Fi%2F%C3%A9","urlsCount":2,"referrer":"R"}})",
        R"({"command":"downloadAllWithKavo","userInfo":{"allUrls":")" + linksOf(10000) +
            R"(","allUrlsCount":"10000","referrer":"R","cookie":"a%3Db","linkCookies":"a%3Db%0A"}})",
        R"({"command":"unknown2","userInfo":{"referrer":"R"}})",
        R"({"message":"hello","page":"http://h/","userInfo":{"a":1}})",
        R"({"message":"hello"})",
        R"({"toolbarItemClicked":true})",
    };
    for (const std::string& body : cases) {
        SCOPED_TRACE(body.substr(0, 160));
        const auto parsed = HostInput::parse(body);
        EXPECT_TRUE(std::holds_alternative<HostInput::Message>(parsed)) << std::get<std::string>(parsed);
    }
}

TEST(HostInput, RefusesEachFault)
{
    struct Case {
        std::string body;
        const char* reason;
    };
    const auto command = [](const char* name, const std::string& userInfo) {
        return R"({"command":")" + std::string(name) + R"(","userInfo":)" + userInfo + "}";
    };
    const Case cases[] = {
        {"{\"command\":\"downloadWithKavo\",\"userInfo\":{\"referrer\":\"\xff\"}}", "not UTF-8 JSON"},
        {"{\"command\":", "not UTF-8 JSON"},
        {"[1,2]", "not a JSON object"},
        {R"({"toolbarItemClicked":false})", "unknown shape"},
        {R"({"command":"downloadWithKavo","userInfo":{},"extra":1})", "unknown shape"},
        {R"({"other":1})", "unknown shape"},
        {command("download-with", R"({"referrer":"R"})"), "plain letters"},
        {command("", R"({"referrer":"R"})"), "plain letters"},
        {R"({"command":"downloadWithKavo"})", "no user information"},
        {command("downloadWithKavo", R"({"clickLink":"http%3A%2F%2Fh%2F"})"), "referrer is missing"},
        {command("downloadWithKavo", R"({"referrer":"R"})"), "clickLink is missing"},
        {command("downloadWithKavo", R"({"clickLink":7,"referrer":"R"})"), "clickLink is not text"},
        {command("downloadAllWithKavo", R"({"referrer":"R","allUrlsCount":1})"), "allUrls is missing"},
        {command("downloadSelectedWithKavo", R"({"urls":"http%3A%2F%2Fh%2F","urlsCount":"1x","referrer":"R"})"),
         "urlsCount is neither"},
        {command("downloadSelectedWithKavo", R"({"urls":"http%3A%2F%2Fh%2F","urlsCount":-1,"referrer":"R"})"),
         "urlsCount is neither"},
        {command("downloadSelectedWithKavo", R"({"urls":"http%3A%2F%2Fh%2F","urlsCount":1.5,"referrer":"R"})"),
         "urlsCount is neither"},
        // A raw "&" or "=" would add keys of its own to Kavo's URL.
        {command("downloadWithKavo", R"({"clickLink":"http%3A%2F%2Fh%2F","referrer":"R&filename=x"})"),
         "referrer holds more"},
        {command("downloadWithKavo", R"({"clickLink":"http%3A%2F%2Fh%2F","referrer":"R","cookie":"a=b"})"),
         "cookie holds more"},
        {command("downloadAllWithKavo", R"({"allUrls":"http%3A%2F%2Fh%2F","referrer":"R","linkCookies":"a&b=c"})"),
         "linkCookies holds more"},
        {command("downloadAllWithKavo", R"({"allUrls":"http%3A%2F%2Fh%2F","referrer":"R","linkCookies":["a"]})"),
         "linkCookies is not text"},
        {command("downloadWithKavo", R"({"clickLink":"http%3A%2F%2Fh%2F","referrer":"a%2"})"), "referrer holds more"},
        {command("downloadWithKavo", R"({"clickLink":"http%3A%2F%2Fh%2F","referrer":"a%zz"})"), "referrer holds more"},
        {command("downloadWithKavo", R"({"clickLink":"http%3A%2F%2Fh%2F%FF","referrer":"R"})"), "clickLink holds more"},
        {command("downloadWithKavo", R"({"clickLink":"http://h/","referrer":"R"})"), "clickLink holds more"},
        {command("downloadWithKavo", R"({"clickLink":"http%3A%2F%2Fh%2F","referrer":"R","cookie":[1]})"),
         "cookie is not text"},
        {command("downloadWithKavo", R"({"clickLink":"http%3A%2F%2Fh%2F","referrer":"R","cookie":0.5})"),
         "cookie is not a whole number"},
        {command("downloadWithKavo", R"x({"clickLink":"javascript%3Aalert(1)","referrer":"R"})x"), "clickLink holds"},
        {command("downloadWithKavo", R"({"clickLink":"javascript%3Aalert%281%29","referrer":"R"})"), "not an absolute"},
        {command("downloadWithKavo", R"({"clickLink":"data%3Atext%2Fplain%2Cx","referrer":"R"})"), "not an absolute"},
        {command("downloadWithKavo", R"({"clickLink":"file%3A%2F%2F%2Fetc%2Fpasswd","referrer":"R"})"),
         "not an absolute"},
        {command("downloadWithKavo", R"({"clickLink":"%2Frelative%2Fpath","referrer":"R"})"), "not an absolute"},
        {command("downloadWithKavo", R"({"clickLink":"http%3A%2F%2F%2Fpath","referrer":"R"})"), "not an absolute"},
        {command("downloadSelectedWithKavo", R"({"urls":"http%3A%2F%2Fh%2F%7C%7Cfile%3A%2F%2F%2Fx","referrer":"R"})"),
         "not an absolute"},
        {command("downloadSelectedWithKavo", R"({"urls":"%7C%7C","referrer":"R"})"), "holds no link"},
        {command("downloadAllWithKavo", R"({"allUrls":")" + linksOf(10001) + R"(","referrer":"R"})"),
         "more than 10000 links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 160));
        const auto parsed = HostInput::parse(c.body);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
        EXPECT_NE(std::get<std::string>(parsed).find(c.reason), std::string::npos) << std::get<std::string>(parsed);
    }
}

} // namespace
