// The text of a URL that alerts and log lines show: readable, without user information, one line.
#include "App/Log/ShownUrl.h"

#include <gtest/gtest.h>

namespace {

TEST(ShownUrlTest, NoLoginAndNoControlCharacterIsShown)
{
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"sftp://user:pw@host/x", "sftp://host/x"},
        {"http://user@127.0.0.1:8080/a?b=c", "http://127.0.0.1:8080/a?b=c"},
        {"ftp://a%40b:p%40ss@host/f", "ftp://host/f"},
        // Escaped delimiters in a password end nothing: the login goes before the text is decoded.
        {"sftp://ann:pa%2Fss7ZD4@127.0.0.1/d.bin", "sftp://127.0.0.1/d.bin"},
        {"http://user:a%3FAGAIN%23PW1@127.0.0.1:8080/a0.bin?q=%2F", "http://127.0.0.1:8080/a0.bin?q=/"},
        {"http://u%2Fx:p%40q%23r@h/", "http://h/"},
        {"http://host/a@b", "http://host/a@b"},
        {"http://host/a%0Ab%1B", "http://host/a\\nb\\x1b"},
        {"http://host/a%20b", "http://host/a b"},
        {"no address at all", "no address at all"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(shownUrl(c.url), c.shown);
    }
}

} // namespace
