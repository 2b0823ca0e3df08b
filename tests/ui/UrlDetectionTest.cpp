// Which texts the main window takes as addresses, and the addresses a paste carries.
#include "UI/MainWindow/UrlDetection.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlDetection, ATextIsWorthDownloadingWhenItIsAHostWithADotAsAWhole)
{
    struct Case {
        const char* text;
        bool optionHeld;
        bool expected;
    };
    const Case cases[] = {
        {"http://example.com/a.zip", false, true},
        {"https://files.example.co.uk:8443/dir/a.iso?x=1", false, true},
        {"ftp://ftp.example.org/pub/f.tar.gz", false, true},
        {"example.com", false, true},
        {"example.com.", false, true},
        {"http://example.com/a file.zip", false, true}, // the space is escaped first
        {"", false, true},
        {"magnet:?xt=urn:btih:abc", false, true},
        {"http://localhost/a.zip", false, false}, // no dot in the host
        {"http://localhost/a.zip", true, true}, // unless Alt is held
        {"see http://example.com/a.zip", false, false},
        {"http://example.com/a.zip trailing", false, true}, // escaped, the rest is path
        {"gopher://example.com/a", false, false},
        {"http://exa mple.com", false, false},
        {"just words", true, true},
        {"https://ann:pa%2Fss%40x@files.example.com/a.zip", false, true}, // a login after the scheme
        {"ann@example.com", false, false}, // a mail address is no login
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.optionHeld ? " (Alt)" : ""));
        EXPECT_EQ(UrlDetection::isUrlForDownload(c.text, c.optionHeld), c.expected);
    }
}

TEST(UrlDetection, APasteCarriesTheClipboardUrlThenEachNewAddressLineAsCopied)
{
    struct Case {
        const char* name;
        std::optional<std::string> url;
        std::optional<std::string> text;
        bool optionHeld;
        std::vector<std::string> expected;
    };
    // A long list pasted twice over: each link once, in the order first copied.
    std::string longText;
    std::vector<std::string> longList;
    for (int i = 0; i < 5000; ++i)
        longList.push_back("http://files.example.com/f" + std::to_string((i * 7919) % 5000) + ".bin");
    for (int round = 0; round < 2; ++round)
        for (const std::string& url : longList)
            longText += url + "\n";
    const std::vector<Case> cases = {
        {"one line", std::nullopt, "http://a.example.com/x.zip", false, {"http://a.example.com/x.zip"}},
        {"lines trimmed, each once, escapes kept",
         std::nullopt,
         " http://a.example.com/x.zip\r\n\thttps://b.example.com/y%20z%3F.zip?s=%2B \nhttp://a.example.com/x.zip\n",
         false,
         {"http://a.example.com/x.zip", "https://b.example.com/y%20z%3F.zip?s=%2B"}},
        {"the clipboard's URL keeps its escapes",
         "https://u.example.com/p%2541.bin",
         std::nullopt,
         false,
         {"https://u.example.com/p%2541.bin"}},
        {"only lines beginning http or ftp, in that case",
         std::nullopt,
         "see http://a.example.com/x.zip\nHTTP://b.example.com/y.zip\nftp://c.example.com/z.iso",
         false,
         {"ftp://c.example.com/z.iso"}},
        {"a host without a dot", std::nullopt, "http://localhost/x.zip", false, {}},
        {"a host without a dot, Alt held", std::nullopt, "http://localhost/x.zip", true, {"http://localhost/x.zip"}},
        {"the clipboard's URL first",
         "https://u.example.com/a.bin",
         "http://t.example.com/b.bin",
         false,
         {"https://u.example.com/a.bin", "http://t.example.com/b.bin"}},
        {"a local file is no download", "file:///home/u/a.bin", std::nullopt, false, {}},
        {"nothing", std::nullopt, std::nullopt, false, {}},
        {"a long list twice over", std::nullopt, longText, false, longList},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UrlDetection::urlsFromPasteboard(c.url, c.text, c.optionHeld), c.expected);
    }
}

} // namespace
