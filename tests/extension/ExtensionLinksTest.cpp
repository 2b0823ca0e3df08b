// One table of link lists, as the extension writes them, read by both sides: the host checks a list and Kavo
// reads it, and both must see the same links. Decoded a second time, a checked link could turn into others.
#include "App/Intake/ExtensionUrl.h"
#include "App/Intake/UrlLists.h"
#include "SafariExtension/HostInput.h"

#include <QtCore/QByteArray>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Encoded whole, down to unreserved characters, as the extension encodes a value.
std::string encoded(const std::string& text)
{
    return QByteArray::fromStdString(text).toPercentEncoding().toStdString();
}

struct ListCase {
    const char* title;
    std::string value; // the "urls" value
    std::optional<std::vector<std::string>> links; // what both sides read; none when the value does not decode
    bool hostTakes;
};

const std::vector<ListCase>& cases()
{
    static const std::vector<ListCase> table = {
        {"two links", encoded("http://h/1||ftp://h/2"), std::vector<std::string>{"http://h/1", "ftp://h/2"}, true},
        {"empty parts are left out", encoded("||http://h/1||||http://h/2||"),
         std::vector<std::string>{"http://h/1", "http://h/2"}, true},
        {"a link keeps its own escapes", encoded("http://h/a%20b?q=x%26y%3Dz"),
         std::vector<std::string>{"http://h/a%20b?q=x%26y%3Dz"}, true},
        {"an escaped separator stays inside its link", encoded("http://h/1%7C%7Chttp://evil.test/2"),
         std::vector<std::string>{"http://h/1%7C%7Chttp://evil.test/2"}, true},
        {"a double-encoded list is one link, and no absolute one", encoded(encoded("http://h/1||http://h/2")),
         std::vector<std::string>{"http%3A%2F%2Fh%2F1%7C%7Chttp%3A%2F%2Fh%2F2"}, false},
        {"a double-encoded link among plain ones", encoded("http://h/1||") + encoded(encoded("http://evil.test/2")),
         std::vector<std::string>{"http://h/1", "http%3A%2F%2Fevil.test%2F2"}, false},
        {"a broken escape", "http%3A%2F%2Fh%2F%ZZ", std::nullopt, false},
        {"an escape that is no UTF-8", "http%3A%2F%2Fh%2F%FF", std::nullopt, false},
    };
    return table;
}

TEST(ExtensionLinks, TheHostTakesAListOnlyWhenEachLinkKavoWillReadIsADownload)
{
    for (const ListCase& c : cases()) {
        SCOPED_TRACE(c.title);
        const std::string message = R"({"command":"downloadAllWithKavo","userInfo":{"allUrls":")" + c.value +
                                    R"(","referrer":"http%3A%2F%2Fh%2F"}})";
        const auto parsed = HostInput::parse(message);
        EXPECT_EQ(std::holds_alternative<HostInput::Message>(parsed), c.hostTakes);
    }
}

TEST(ExtensionLinks, KavoReadsTheLinksTheHostChecked)
{
    for (const ListCase& c : cases()) {
        SCOPED_TRACE(c.title);
        const ExtensionUrl::Request request =
            ExtensionUrl::read("openinkavoquon://downloadAllWithKavo?urlsCount=2&urls=" + c.value +
                                   "&browser=Safari&referrer=http%3A%2F%2Fh%2Fpage&cookie=",
                               {{"sender", "Extension"}});
        const Platform::Value& urls = Platform::lookup(request.params, "urls");
        if (!c.links) {
            EXPECT_TRUE(urls.isAbsent());
            continue;
        }
        Platform::Dictionary list = request.params;
        list["urls"] = Platform::Array{urls};
        std::vector<std::string> read;
        for (const Platform::Value& entry : UrlLists::validateFileList(list))
            read.push_back(entry["url"].toString());
        EXPECT_EQ(read, *c.links);
    }
}

} // namespace
