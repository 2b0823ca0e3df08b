/*
 * Checks the cookie store from adding a value to finding it again after a restart. A cookie
 * belongs to one exact server text and is kept enciphered. The tests add cookies through the
 * cooker, reopen the store and read the results back both as records, whose value is enciphered,
 * and as dictionaries, whose value is plain. The cooker works on the fixture's context, so it has
 * to be given the new one after each reopening.
 */
#include "Model/Store/KavoCooker.h"
#include "RecordsFixture.h"
#include "ValuePrinter.h"

#include <gtest/gtest.h>

#include <string>

using Platform::Dictionary;
using Platform::Value;

namespace RecordsTest {
namespace {

class KavoCookerTest : public RecordsFixture {
protected:
    KavoCookerTest()
    {
        openStore();
        cooker.setContext(context.get());
    }

    void reopenCooker()
    {
        reopen();
        cooker.setContext(context.get());
    }

    // Drops the context without calling save(), so whatever is found afterwards was written by the
    // cooker itself.
    void reopenWithoutSaving()
    {
        context.reset();
        openStore();
        cooker.setContext(context.get());
    }

    KavoCooker cooker;
};

TEST_F(KavoCookerTest, OneCookiePerExactServerTextKeptEncipheredAcrossARestart)
{
    const KavoCookie::Ptr first = cooker.addCookieValue("sid=1", "https://login.example.com/");
    const KavoCookie::Ptr replaced = cooker.addCookieValue("sid=2", "https://login.example.com/");
    const KavoCookie::Ptr second = cooker.addCookieValue("sid=3", "HTTPS://LOGIN.EXAMPLE.COM/");
    // There is no scheme here, so the text itself has to serve as the host. This is also the only
    // cookie given an expiry date.
    cooker.addCookieValue("token=4", "files.example.net")->setExpdat(Platform::Date(std::chrono::hours(24)));
    EXPECT_EQ(first, replaced) << "the same server text gets the new value";
    EXPECT_NE(first, second) << "a server text differing in case is another server";
    ASSERT_TRUE(cooker.save());
    reopenCooker();

    const std::vector<KavoCookie::Ptr> cookies = cooker.allCookies();
    ASSERT_EQ(cookies.size(), 3u);
    for (const KavoCookie::Ptr& cookie : cookies) {
        const Platform::Data bytes = cookie->cookie().value_or(Platform::Data{});
        const std::string stored(bytes.begin(), bytes.end());
        EXPECT_EQ(stored.find("sid="), std::string::npos) << "the store holds no plain value";
        EXPECT_EQ(stored.find("token="), std::string::npos);
    }

    const std::vector<Dictionary> listed = cooker.allCookiesDictionary();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].at("cookie"), Value("sid=2")) << "oldest first, deciphered";
    EXPECT_EQ(listed[0].at("host"), Value("login.example.com"));
    EXPECT_EQ(listed[0].at("srvr"), Value("https://login.example.com/"));
    EXPECT_FALSE(listed[0].contains("expdat"));
    EXPECT_EQ(listed[2].at("host"), Value("files.example.net"));
    EXPECT_EQ(listed[2].at("expdat"), Value(Platform::Date(std::chrono::hours(24))));
    EXPECT_TRUE(listed[2].at("cdat").isDate() && listed[2].at("mdat").isDate());

    EXPECT_EQ(cooker.getDCookieByHost("FILES.example.NET")->at("cookie"), Value("token=4"));
    // The two login servers differ only in case; the older cookie, sid=2, is the one expected.
    EXPECT_EQ(cooker.getDCookieByHost("login.example.com")->at("cookie"), Value("sid=2"));
    // A parent domain does not match: the whole host has to be the same.
    EXPECT_FALSE(cooker.getDCookieByHost("example.com"));
    const std::string uid = listed[1].at("uid").toString();
    EXPECT_EQ(cooker.getDCookieByUid(uid)->at("cookie"), Value("sid=3"));
    EXPECT_EQ(cooker.getCookieByUid(uid)->srvr(), "HTTPS://LOGIN.EXAMPLE.COM/");
    EXPECT_FALSE(cooker.getCookieByUid("no such uid"));
}

TEST_F(KavoCookerTest, RemovingSavesEvenWhenNothingWasFound)
{
    const std::string removed = *cooker.addCookieValue("a=1", "one.example")->uid();
    ASSERT_TRUE(cooker.save());
    cooker.addCookieValue("b=2", "two.example");   // not saved by the caller

    // Nothing has this uid, yet the call has to save, which also writes the pending b=2: one saved
    // cookie plus one pending makes 2.
    cooker.removeCookieWithUid("unknown");
    reopenWithoutSaving();
    EXPECT_EQ(cooker.allCookies().size(), 2u);

    cooker.removeCookieWithUid(removed);
    reopenWithoutSaving();
    const std::vector<Dictionary> left = cooker.allCookiesDictionary();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].at("srvr"), Value("two.example"));
}

} // namespace
} // namespace RecordsTest
