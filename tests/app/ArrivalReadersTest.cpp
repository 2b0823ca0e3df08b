// The readers of what arrives from outside: extension URLs, plain URLs from the desktop, link lists, the add
// field's text, drops, and the console form of task parameters.
#include "App/Intake/DropDecision.h"
#include "App/Intake/ExtensionUrl.h"
#include "App/Intake/LinkCookies.h"
#include "App/Intake/UrlLists.h"
#include "App/Intake/UrlText.h"
#include "App/Log/RedactedParams.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Platform::Array;
using Platform::Dictionary;

// `expected` is the whole dictionary a reading gives, so a key that slips through fails a row just
// as a missing one does.
struct ExtensionCase {
    const char* title;
    std::string text;
    Dictionary expected;
};

// Each value is decoded at most once: "%2520" in a link becomes "%20", where a second decoding
// would leave a space. A cookie splits from its key at the first equals sign, so "sid=a=b"
// survives.
TEST(ExtensionUrlTest, TakesOnlyTheLinkKeysEachDecodedAsItsKeyWants)
{
    // The link inside is percent-encoded, which keeps its own colon and slashes apart from the
    // outer address. Rows append further "&key=value" pairs to it.
    const std::string head = "openinkavoquon://downloadWithKavo?url=http%3A%2F%2F127.0.0.1%2Fa.zip";
    const Dictionary link{{"url", "http://127.0.0.1/a.zip"}};
    // Adds the url that `head` yields, so a row lists just the keys it is about.
    auto with = [&](Dictionary more) {
        more.insert(link.begin(), link.end());
        return more;
    };
    // A bad key costs that key alone: rows with an undecodable referrer or a file name of dots
    // still expect `link`. A file name is decoded before it is judged, so
    // "..%2F..%2F.config%2Fautostart%2Fx.desktop" is cut at its decoded slashes to "x.desktop",
    // "%2E%2E" is dropped like "..", and the line break from "%0A" becomes an underscore.
    const std::vector<ExtensionCase> cases = {
        // As the extension's host read it when it checked it.
        {"a link is decoded once and keeps its own escapes",
         "openinkavo3://downloadWithKavo?url=http%3A%2F%2F127.0.0.1%2Fa%2520b.zip",
         {{"url", "http://127.0.0.1/a%20b.zip"}}},
        {"a cookie keeps its own equals signs", head + "&cookie=sid=a=b;%20lang=en",
         with({{"cookie", "sid=a=b; lang=en"}})},
        {"a broken escape leaves the key unset", "openinkavotevu://downloadWithKavo?url=http%3A%2F%2Fh%2F%ZZ", {}},
        {"bytes that are no UTF-8 leave the key unset", head + "&referrer=http%3A%2F%2Fh%2F%FF", link},
        {"a referrer is decoded", head + "&referrer=http%3A%2F%2F127.0.0.1%2Fpage",
         with({{"referrer", "http://127.0.0.1/page"}})},
        {"a blocked referrer is dropped", head + "&referrer=https%3A%2F%2Fkavo-blocked.tarvex.com%2Fp", link},
        {"the links stay joined for the caller",
         "openinkavoquon://downloadAllWithKavo?urls=http%3A%2F%2Fh%2F1%7C%7Chttp%3A%2F%2Fh%2F2&urlsCount=2",
         {{"urls", "http://h/1||http://h/2"}, {"urlsCount", "2"}}},
        {"the browser is also the active application", head + "&browser=Firefox",
         with({{"browser", "Firefox"}, {"active_app", "Firefox"}})},
        {"comment and youtube are kept raw", head + "&comment=a%20b&youtube=1",
         with({{"comment", "a%20b"}, {"youtube", "1"}})},
        {"an element without a value is skipped", head + "&referrer&cookie", link},
        {"keys that choose folders, names, credentials or the start are dropped",
         head + "&savePath=%2Ftmp&folder=%2Ftmp&newName=x&name=x&sender=new&userName=u&userPassword=p"
                "&useAuthorization=1&startType=1&threadsCount=9&tags=x&ChangedTargetFolder=1&silentConvert=1"
                "&path=%2Ftmp&ytUrl=x&uidCookie=1&cookies=x",
         link},
        {"a file name keeps its last part", head + "&filename=..%2F..%2F.config%2Fautostart%2Fx.desktop",
         with({{"filename", "x.desktop"}})},
        {"a file name of dots is dropped", head + "&filename=..", link},
        {"an escaped one too", head + "&filename=%2E%2E", link},
        {"an empty one too", head + "&filename=", link},
        {"a control character is neutralised", head + "&filename=a%0Ab.txt", with({{"filename", "a_b.txt"}})},
    };
    for (const ExtensionCase& test : cases) {
        SCOPED_TRACE(test.title);
        // The caller's parameters are empty here, so what the result holds comes from the text.
        EXPECT_EQ(ExtensionUrl::read(test.text, {}).params, test.expected);
    }
}

TEST(ExtensionUrlTest, KnowsItsSchemesAndCommandsAndKeepsTheCallersParameters)
{
    for (const char* text : {"openinkavo3://x", "openinkavotevu://x", "openinkavoquon://x"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(ExtensionUrl::isExtensionUrl(text));
    }
    // The scheme decides; the same word as the host of a web address does not count.
    EXPECT_FALSE(ExtensionUrl::isExtensionUrl("http://openinkavo3/"));
    // The command stands where a web address has its host, and the path after it adds nothing. The
    // link's "sender=new" must not replace the caller's "Extension", or a page could pass for
    // another sender.
    const ExtensionUrl::Request request =
        ExtensionUrl::read("openinkavo3://downloadSelectedWithKavo/ignored?sender=new", {{"sender", "Extension"}});
    EXPECT_EQ(request.command, "downloadSelectedWithKavo");
    EXPECT_EQ(request.params, (Dictionary{{"sender", "Extension"}}));
}

// Each link's own cookies pair with the links line by line, an empty line meaning none; lines that do not pair
// are no link's.
TEST(LinkCookiesTest, PairsALineWithEachLinkOrNone)
{
    // Three links need three lines, which means exactly two line breaks. "\n\n" is three empty
    // lines and pairs; "s=1\nt=2" is one line short, and the closing break of "s=1\n\nt=2\n"
    // starts a fourth.
    const std::vector<std::string> links = {"http://a/1", "ftp://b/2", "http://c/3"};
    const struct {
        const char* headers;
        std::optional<Dictionary> paired;
    } cases[] = {
        {"s=1\n\nt=2; u=3", Dictionary{{"http://a/1", "s=1"}, {"ftp://b/2", ""}, {"http://c/3", "t=2; u=3"}}},
        {"\n\n", Dictionary{{"http://a/1", ""}, {"ftp://b/2", ""}, {"http://c/3", ""}}},
        {"s=1\nt=2", std::nullopt},
        {"s=1\n\nt=2\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        // The optional keeps two outcomes apart: a dictionary of empty strings says the links have
        // no cookies, nullopt says the lines could not be matched to links.
        EXPECT_EQ(LinkCookies::paired(links, c.headers), c.paired);
    }
    // Dereferenced unchecked, which holds because the text has one line for each of the three
    // links.
    const Dictionary byLink = *LinkCookies::paired(links, "s=1\n\nt=2");
    EXPECT_EQ(LinkCookies::of(byLink, "http://c/3"), "t=2");
    // The lookup goes by the exact address, so a link edited after the pairing gets an empty
    // string instead of cookies meant for another address.
    EXPECT_EQ(LinkCookies::of(byLink, "http://c/3?edited"), "");
}

// One bad escape rejects the whole text; nothing is passed through half decoded.
TEST(UrlTextTest, DecodesStrictly)
{
    // The two escapes "%C3%A9" are the two UTF-8 bytes of one character, so the bytes must be
    // joined before they are checked as text.
    EXPECT_EQ(UrlText::strictlyDecoded("a%20b%C3%A9"), "a bé");
    // The first two are cut short, "G" is no hex digit, the byte FF does not occur in UTF-8, and
    // C3 opens a two-byte character whose second byte is absent.
    for (const char* broken : {"%", "%2", "%G0", "%FF", "%C3"}) {
        SCOPED_TRACE(broken);
        EXPECT_EQ(UrlText::strictlyDecoded(broken), std::nullopt);
    }
}

struct ListCase {
    const char* title;
    Dictionary params;
    std::vector<std::string> urls;
};

// Reduces entries to their addresses, in order; titles, cookies and referrers are left to the next
// test.
std::vector<std::string> urlsOf(const Array& entries)
{
    std::vector<std::string> urls;
    for (const Platform::Value& entry : entries)
        urls.push_back(entry["url"].toString());
    return urls;
}

TEST(UrlListsTest, KeepsTheLinksWorthOfferingInOrder)
{
    const std::vector<ListCase> cases = {
        {"one element of two joined links", {{"urls", Array{"http://h/1||ftp://h/2"}}}, {"http://h/1", "ftp://h/2"}},
        {"the empty key when there is no urls",
         {{"", Array{"http://h/1", "http://h/2"}}},
         {"http://h/1", "http://h/2"}},
        {"anchors, scripts and mail are left out",
         {{"urls", Array{"#top", "http://h/page/#frag", "javascript:void(0)", "mailto:a@h", "http://h/ok"}}},
         {"http://h/ok"}},
        {"escapes are kept as given",
         {{"urls", Array{"http://h/a%20b", "http://h/q%3Fx?s=%2B%2F%3D", "http://h/%ZZ"}}},
         {"http://h/a%20b", "http://h/q%3Fx?s=%2B%2F%3D", "http://h/%ZZ"}},
        {"a relative link keeps its escapes",
         {{"urls", Array{"q%3Fx%2541.zip"}}, {"referrer", "http://h/dir/page.html"}},
         {"http://h/dir/q%3Fx%2541.zip"}},
        {"a relative link is resolved against the referrer",
         {{"urls", Array{"file.zip", "../up.zip"}}, {"referrer", "http://h/dir/page.html"}},
         {"http://h/dir/file.zip", "http://h/up.zip"}},
        {"without a referrer a relative link is left out", {{"urls", Array{"file.zip", "http://h/1"}}}, {"http://h/1"}},
        {"magnet links pass; other schemes do not",
         {{"urls", Array{"magnet:?xt=1", "file:///etc/passwd", "HTTP://h"}}},
         {"magnet:?xt=1"}},
    };
    for (const ListCase& test : cases) {
        SCOPED_TRACE(test.title);
        EXPECT_EQ(urlsOf(UrlLists::validateFileList(test.params)), test.urls);
    }
}

TEST(UrlListsTest, EntriesCarryTheirTitleTheFirstCookieAndTheReferrer)
{
    const Array entries = UrlLists::validateFileList({{"urls", Array{"http://h/1", "#x", "http://h/3"}},
                                                      {"titles", Array{"one", "two"}},
                                                      {"cookies", Array{"a=1", "b=2"}},
                                                      {"referrer", "http://h/"}});
    // Fatal on failure, since the checks below index both entries.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0],
              (Platform::Value(
                  Dictionary{{"url", "http://h/1"}, {"title", "one"}, {"cookies", "a=1"}, {"referrer", "http://h/"}})));
    EXPECT_EQ(entries[1],
              (Platform::Value(Dictionary{{"url", "http://h/3"}, {"cookies", "a=1"}, {"referrer", "http://h/"}})));
}

TEST(UrlListsTest, MagnetOnlyTextIsToldApartFromTextWithoutLinks)
{
    // Schemes match in either case, and a kept line stays as typed. Plain text is dropped without
    // making the result count as magnets only.
    const UrlLists::WebLines mixed = UrlLists::excludeMagnets({"HTTP://h/1", "magnet:?x", "ftp://h/2", "text"});
    EXPECT_EQ(mixed.kept, (std::vector<std::string>{"HTTP://h/1", "ftp://h/2"}));
    EXPECT_FALSE(mixed.onlyMagnets);
    // The flag needs a magnet link and no web link; the plain line beside it does not matter.
    EXPECT_TRUE(UrlLists::excludeMagnets({"Magnet:?x", "text"}).onlyMagnets);
    EXPECT_FALSE(UrlLists::excludeMagnets({"text"}).onlyMagnets);
}

TEST(UrlListsTest, TheAddFieldChoosesTheListTheDialogOrAQuickAdd)
{
    using Route = UrlLists::AddFieldChoice::Route;
    const std::vector<std::tuple<std::string, Route, std::string>> cases = {
        {"http://h/1\nftp://h/2", Route::List, "http://h/1\nftp://h/2"},
        {"  ", Route::Dialog, ""},
        {"%ZZ", Route::QuickAdd, "http://%ZZ"}, // the controller refuses it as no address
        {"h/q%3Fx.bin?s=%2B", Route::QuickAdd, "http://h/q%3Fx.bin?s=%2B"},
        {"h.example/a.zip", Route::QuickAdd, "http://h.example/a.zip"},
        {" https://h/a.zip \n", Route::QuickAdd, "https://h/a.zip"},
        {"http://h/1\nnot a link", Route::QuickAdd, "http://h/1\nnot a link"},
    };
    for (const auto& [text, route, quick] : cases) {
        SCOPED_TRACE(text);
        const UrlLists::AddFieldChoice choice = UrlLists::chooseAddFieldRoute(text);
        EXPECT_EQ(choice.route, route);
        // The Dialog row's empty string is a filler: the text that comes with that route is not
        // compared.
        if (route != Route::Dialog) {
            EXPECT_EQ(choice.text, quick);
        }
    }
}

// `entered` answers the hover and `accepted` the drop, and the two can differ: a lone torrent is
// refused on hover yet accepted with no action, while an image enters and is then not accepted.
// `fill` is a function because QMimeData cannot be copied into a table.
struct DropCase {
    const char* title;
    std::function<void(QMimeData&)> fill;
    bool entered;
    DropDecision::Drop::Action action;
    bool accepted;
};

TEST(DropDecisionTest, RefusesTasksAndTorrentsOpensPackagesAndHandsOnLinks)
{
    using Action = DropDecision::Drop::Action;
    // The inner lambda holds its own copy of the paths, as it runs long after this call has
    // returned. The test creates none of these files, so the rows rest on names alone.
    auto files = [](std::vector<const char*> paths) {
        return [paths](QMimeData& data) {
            QList<QUrl> urls;
            for (const char* path : paths)
                urls.push_back(QUrl::fromLocalFile(path));
            data.setUrls(urls);
        };
    };
    // The extension matters for a single file, in any mix of case; two files go to OpenFiles
    // together even when one of them is a torrent.
    const std::vector<DropCase> cases = {
        {"tasks of our own list",
         [](QMimeData& data) { data.setData(QString::fromUtf8(DropDecision::KavoTaskDataType.data()), "1"); }, false,
         Action::None, false},
        {"one torrent", files({"/tmp/a.TORRENT"}), false, Action::None, true},
        {"one package", files({"/tmp/a.Kavo"}), true, Action::OpenPackage, true},
        {"one other file is ignored", files({"/tmp/a.txt"}), true, Action::None, true},
        {"several files", files({"/tmp/a.kavo", "/tmp/b.torrent"}), true, Action::OpenFiles, true},
        {"text with a link", [](QMimeData& data) { data.setText("see\nHTTP://h/a"); }, true, Action::ServiceText, true},
        {"text with a magnet link", [](QMimeData& data) { data.setText("magnet:?xt=1"); }, true, Action::ServiceText,
         true},
        {"text without links", [](QMimeData& data) { data.setText("hello"); }, true, Action::None, true},
        {"a web URL", [](QMimeData& data) { data.setUrls({QUrl("https://h/a")}); }, true, Action::ServiceText, true},
        {"nothing readable", [](QMimeData& data) { data.setData("image/png", "x"); }, true, Action::None, false},
    };
    for (const DropCase& test : cases) {
        SCOPED_TRACE(test.title);
        // Made anew for each row, so formats set by one row cannot decide the next.
        QMimeData data;
        test.fill(data);
        EXPECT_EQ(DropDecision::acceptsDrag(data), test.entered);
        const DropDecision::Drop drop = DropDecision::performDragOperation(data);
        EXPECT_EQ(drop.action, test.action);
        EXPECT_EQ(drop.accepted, test.accepted);
    }
}

TEST(RedactedParamsTest, SecretsNeverReachTheConsoleLine)
{
    // The secrets sit at different depths: in an address's user part, under keys of their own,
    // inside an array and inside nested dictionaries. Hiding just the top-level keys would let the
    // last kinds through.
    const std::string line = redactedParams({{"url", "http://user:hunter2@h/a"},
                                             {"cookie", "sid=s3cret"},
                                             {"userPassword", "pa55"},
                                             {"urls", Array{"ftp://u:topsecret@h/"}},
                                             {"StoredPassAuth", Dictionary{{"pass", "keyring-pass"}}},
                                             {"linkCookies", Dictionary{{"http://h/b", "sid=linkS3cret"}}},
                                             {"referrer", "http://h/page"}});
    // Each secret is spelled differently, so the trace names the one that leaked; the search minds
    // case, and "linkS3cret" is not found as "s3cret".
    for (const char* secret : {"hunter2", "s3cret", "pa55", "topsecret", "keyring-pass", "linkS3cret"}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    // An empty line would pass the loop above, so the harmless parts must still be there, with the
    // address losing just "user:hunter2@".
    EXPECT_NE(line.find("http://h/page"), std::string::npos) << line;
    EXPECT_NE(line.find("url = http://h/a;"), std::string::npos) << line;
}

TEST(RedactedParamsTest, ALongListShowsItsFirstLinksAndHowManyMore)
{
    Array urls;
    // Numbered from 0, so the last link shown, 15, is the sixteenth, and 100000 - 16 leaves the
    // 99984 expected below.
    for (int i = 0; i < 100000; ++i)
        urls.emplace_back("http://h/" + std::to_string(i));
    const std::string line = redactedParams({{"urls", std::move(urls)}});
    EXPECT_NE(line.find("(http://h/0, http://h/1, "), std::string::npos) << line;
    EXPECT_NE(line.find("http://h/15, ... 99984 more)"), std::string::npos) << line;
    // Bounds the line's length whatever the list's, as the links left out cost no more than their
    // count.
    EXPECT_LT(line.size(), 1000u);
}

} // namespace
