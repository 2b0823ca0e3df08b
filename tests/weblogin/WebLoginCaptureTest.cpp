// The web-login capture without its window: the address the field opens, the settling on a timer driven by
// hand, and what Save and the browser helper get from the run's cookies.

#include "UI/Intake/WebLogin/WebLoginCapture.h"

#include <gtest/gtest.h>

#include <QtNetwork/QNetworkCookie>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Stands in for the settling timer and holds at most one call: starting again replaces the pending
// one, and a test decides when it runs.
class FakeTimer {
public:
    WebLoginCapture::SettleTimer seam()
    {
        // The first function starts the timer and the second cancels it. Both keep a pointer to
        // this object, so it must outlive the capture that uses them.
        return {[this](std::chrono::milliseconds delay, std::function<void()> call) {
                    lastDelay = delay;
                    pending = std::move(call);
                },
                [this] { pending = nullptr; }};
    }
    bool isPending() const { return bool(pending); }
    // The slot is emptied before the call runs, so the call may start the timer again without
    // losing the new entry. Firing with nothing pending throws std::bad_function_call, so check
    // isPending first.
    void fire() { std::exchange(pending, nullptr)(); }

    std::function<void()> pending;
    std::chrono::milliseconds lastDelay{};
};

// Without expires the result is a session cookie. A domain with a leading dot also covers
// subdomains, while one without it stands for that host alone.
QNetworkCookie cookie(const char* name, const char* value, const char* domain, const char* path = "/",
                      std::optional<QDateTime> expires = std::nullopt)
{
    QNetworkCookie made(name, value);
    made.setDomain(QString::fromLatin1(domain));
    made.setPath(QString::fromLatin1(path));
    if (expires)
        made.setExpirationDate(*expires);
    return made;
}

// Fixed once for the whole run, so tests can compare expiries exactly. Two days leave room for
// soon.addDays(-1) to be earlier and still lie in the future.
const QDateTime soon = QDateTime::currentDateTimeUtc().addDays(2);
const QDateTime later = QDateTime::currentDateTimeUtc().addDays(30);

TEST(WebLoginCapture, TheFieldOpensAnEscapedAddressWithAScheme)
{
    struct Case {
        const char* field;
        const char* opened; // nullptr: nothing opens
    };
    // Blanks, line ends and backslashes around the address are dropped, and http is added where no
    // scheme is given, even for localhost:8080, whose host could be read as a scheme. Existing
    // escapes stay as they are: %C3%A9 and a typed é give the same address.
    const Case cases[] = {
        {"  x.y.z/login\\ \n", "http://x.y.z/login"},
        {"https://site.test/sign in", "https://site.test/sign%20in"},
        {"127.0.0.1:8080/login", "http://127.0.0.1:8080/login"},
        {"localhost:8080/a?b=c", "http://localhost:8080/a?b=c"},
        {"site.test/%C3%A9t%C3%A9", "http://site.test/%C3%A9t%C3%A9"},
        {"site.test/été", "http://site.test/%C3%A9t%C3%A9"},
        {"", nullptr},
        {" \\ ", nullptr},
        {"http://[broken/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const std::optional<QUrl> url = WebLoginCapture::addressFromField(QString::fromUtf8(c.field));
        if (!c.opened) {
            // The streamed text is evaluated only when the check fails, which is when url holds a
            // value, so the dereference never meets an empty optional.
            EXPECT_FALSE(url) << url->toString().toStdString();
            continue;
        }
        ASSERT_TRUE(url);
        // The default toString decodes some escapes for reading, so the comparison asks for the
        // fully encoded form.
        EXPECT_EQ(url->toString(QUrl::FullyEncoded).toStdString(), c.opened);
    }
}

class WebLoginCaptureFlow : public ::testing::Test {
protected:
    WebLoginCookies cookies;
    FakeTimer timer;
    int lookChanges = 0;
    // Declared last because it uses the three members above, which are therefore built before it
    // and destroyed after it.
    WebLoginCapture capture{cookies, timer.seam(), [this] { ++lookChanges; }};
};

TEST_F(WebLoginCaptureFlow, SaveWaitsUntilNoLoadHasFinishedForTheSettlingDelay)
{
    ASSERT_TRUE(capture.open("site.test/login"));
    EXPECT_FALSE(capture.look().helpShown);
    capture.loadStarted();
    EXPECT_FALSE(capture.look().saveEnabled);
    EXPECT_TRUE(capture.look().progressShown);
    EXPECT_FALSE(capture.look().openShown);
    capture.loadCommitted();
    capture.loadFinished();
    EXPECT_TRUE(timer.isPending());
    EXPECT_EQ(timer.lastDelay, 3000ms);
    EXPECT_FALSE(capture.look().saveEnabled);

    // The page navigates on by itself: the earlier finish no longer settles it.
    capture.loadStarted();
    // A new start cancels the pending call, so the delay counts from the last finish and not the
    // first.
    EXPECT_FALSE(timer.isPending());
    capture.loadFinished();
    ASSERT_TRUE(timer.isPending());
    timer.fire();
    EXPECT_TRUE(capture.look().saveEnabled);
    EXPECT_TRUE(capture.look().openShown);
    EXPECT_FALSE(capture.look().progressShown);
    // Settling also detaches the capture, which is why the load events that follow neither
    // withdraw Save nor start the timer.
    EXPECT_FALSE(capture.isAttached());

    // Signing in inside the settled page loads again without taking Save away.
    capture.loadStarted();
    capture.loadCommitted();
    capture.loadFinished();
    EXPECT_TRUE(capture.look().saveEnabled);
    EXPECT_FALSE(timer.isPending());

    // Opening again starts over.
    ASSERT_TRUE(capture.open("site.test/other"));
    EXPECT_FALSE(capture.look().saveEnabled);
    EXPECT_TRUE(capture.isAttached());
    EXPECT_GT(lookChanges, 0);
}

TEST_F(WebLoginCaptureFlow, AFailedLoadOrAClosingLeavesSaveDisabledAndNothingPending)
{
    struct Case {
        const char* name;
        std::function<void(WebLoginCapture&)> end;
        bool openShown;
    };
    const Case cases[] = {
        {"failed", [](WebLoginCapture& c) { c.loadFailed(); }, true},
        {"closed", [](WebLoginCapture& c) { c.detach(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(capture.open("site.test"));
        capture.loadStarted();
        capture.loadFinished();
        // The end comes while the settling call is pending, so both endings have to cancel it.
        c.end(capture);
        EXPECT_FALSE(timer.isPending());
        EXPECT_FALSE(capture.look().saveEnabled);
        EXPECT_EQ(capture.look().openShown, c.openShown);
        // A finish reported after the end does not enable Save later.
        capture.loadFinished();
        if (timer.isPending())
            timer.fire();
        // The openShown value doubles as the expectation here. After a failure the capture is
        // still attached, so the new finish starts the timer and firing it enables Save; after
        // detach no timer starts and Save stays off.
        EXPECT_EQ(capture.look().saveEnabled, c.openShown) << "only a still-attached capture may settle";
    }
}

TEST_F(WebLoginCaptureFlow, SaveGetsTheJarsCookiesForTheAddressWithTheEarliestOwnExpiry)
{
    ASSERT_TRUE(capture.open("site.test/login"));
    cookies.cookieAdded(cookie("sid", "s1", "site.test", "/", later));
    cookies.cookieAdded(cookie("js", "j1", "site.test"));
    cookies.cookieAdded(cookie("wide", "w1", ".site.test", "/", soon));
    cookies.cookieAdded(cookie("other", "o1", "elsewhere.test", "/", soon.addDays(-1)));
    // The path /files does not cover /login, so this cookie is missing from the credentials but
    // appears for /files/a.bin below.
    cookies.cookieAdded(cookie("deep", "d1", "site.test", "/files"));

    const std::optional<WebLoginCredentials> result = capture.credentials("site.test/login");
    ASSERT_TRUE(result);
    QStringList pairs = result->cookie.split(QStringLiteral("; "));
    pairs.sort();
    EXPECT_EQ(pairs, (QStringList{"js=j1", "sid=s1", "wide=w1"}));
    EXPECT_EQ(result->url, "http://site.test/login");
    ASSERT_TRUE(result->expiresDate);
    // Of sid at 30 days and wide at 2 days, the earlier wins; js has no expiry and does not count.
    // The cookie of elsewhere.test ends after 1 day but must not shorten the result.
    EXPECT_EQ(*result->expiresDate, soon);

    // The browser helper's text for the same address, and nothing for a host without cookies.
    std::optional<std::string> shared = cookies.sharedStorage(QUrl("http://site.test/files/a.bin"));
    ASSERT_TRUE(shared);
    for (const char* pair : {"deep=d1; ", "sid=s1; ", "js=j1; ", "wide=w1; "})
        EXPECT_NE(shared->find(pair), std::string::npos) << pair << " in " << *shared;
    EXPECT_EQ(shared->find("other"), std::string::npos) << *shared;
    EXPECT_FALSE(cookies.sharedStorage(QUrl("http://nothing.test/")));

    // A cookie the page removes is gone from the jar.
    cookies.cookieRemoved(cookie("sid", "s1", "site.test"));
    shared = cookies.sharedStorage(QUrl("http://site.test/"));
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->find("sid"), std::string::npos) << *shared;
}

TEST_F(WebLoginCaptureFlow, WithoutJarCookiesSaveTakesOnlyTheCollectedCookiesOfTheAddressesHost)
{
    struct Case {
        const char* address;
        const char* cookie; // "": Save stores nothing
        std::optional<QDateTime> expires;
    };
    const Case cases[] = {
        // Out of the address's path, so the jar does not answer; the collection still does.
        {"site.test/login", "deep=d1;wide=w1;", soon},
        {"www.site.test/login", "wide=w1;", soon},
        // A cookie the page removed again is not captured.
        {"elsewhere.test/login", "near=n1;", std::nullopt},
        {"nothing.test/", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Opening comes before the cookies are added because it starts a new collection; the jar
        // keeps its cookies from case to case.
        ASSERT_TRUE(capture.open(c.address));
        cookies.cookieAdded(cookie("deep", "d1", "site.test", "/files"));
        cookies.cookieAdded(cookie("wide", "w1", ".site.test", "/files", soon));
        cookies.cookieAdded(cookie("far", "f1", "elsewhere.test", "/files", soon.addDays(-1)));
        cookies.cookieAdded(cookie("near", "n1", "elsewhere.test", "/files"));
        // Left in place, far would add a pair and an expiry of soon minus one day; without it only
        // the session cookie near remains, so no expiry is expected.
        cookies.cookieRemoved(cookie("far", "f1", "elsewhere.test", "/files"));
        const std::optional<WebLoginCredentials> result = capture.credentials(c.address);
        if (!*c.cookie) {
            EXPECT_FALSE(result) << result->cookie.toStdString();
            continue;
        }
        ASSERT_TRUE(result);
        // Collected pairs each end with ";" and no space, and they are compared in the order they
        // were added.
        EXPECT_EQ(result->cookie.toStdString(), c.cookie);
        EXPECT_EQ(result->expiresDate, c.expires);
    }

    // Opening again drops the earlier collection.
    ASSERT_TRUE(capture.open("site.test/login"));
    // No cookie was added since this opening, and those in the jar are still outside /login, so
    // both sources are empty.
    EXPECT_FALSE(capture.credentials("site.test/login"));
    EXPECT_FALSE(capture.credentials("http://[broken/"));
}

} // namespace
