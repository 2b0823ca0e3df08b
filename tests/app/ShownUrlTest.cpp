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
