// The keyring is searched once per server for the links of one slice, and never across two hand-overs: each link
// takes the login of its own server (protocol family, host and port), and a login saved or removed between two
// hand-overs is what the second one's links take.
#include "ArrivalFixture.h"

#include "App/Intake/LoginRound.h"
#include "App/Scripting/KavoApplication.h"
#include "support/QtEventLoop.h"

#include <QtCore/QUrl>

#include <functional>
#include <map>

namespace AppTests {
namespace {

using Platform::Array;
using Platform::Dictionary;
using TestSupport::runLoopUntil;

// A keyring of one login per server, as "scheme host:port" with the scheme's default port written out; it counts
// the searches.
class ScriptedLogins : public CredentialSide {
public:
    std::map<std::string, std::string> userOfServer;
    size_t searches = 0;

    static std::string serverOf(const std::string& url)
    {
        const QUrl address(QString::fromStdString(url));
        const int defaultPort = address.scheme() == u"ftp" ? 21 : address.scheme() == u"https" ? 443 : 80;
        return (address.scheme() + u' ' + address.host() + u':' + QString::number(address.port(defaultPort)))
            .toStdString();
    }
    Dictionary getAvailableAuth(const std::string& url) override
    {
        ++searches;
        const auto found = userOfServer.find(serverOf(url));
        if (found == userOfServer.end())
            return {};
        return {{"StoredPassAuth", Dictionary{{"srvr", found->first}, {"acct", found->second}, {"pass", "pw"}}}};
    }
};

// The user a round's answer names; empty for none.
std::string userIn(const Dictionary& answer)
{
    return Platform::lookup(Platform::lookup(answer, "StoredPassAuth").toDictionary(), "acct").toString();
}

// Addresses looked up in one round: those of one server share one search, and each takes its own server's login.
TEST(StoredLoginRoundTest, ARoundSearchesOncePerServerAndEachAddressTakesItsOwnServersLogin)
{
    const struct {
        const char* name;
        std::vector<std::string> urls;
        size_t searches;
    } cases[] = {
        {"files of one server", {"http://h.test/a.bin", "http://h.test/dir/b.bin", "http://h.test/c?x=1"}, 1},
        {"its default port written out", {"http://h.test/a.bin", "http://h.test:80/b.bin"}, 1},
        {"another port", {"http://h.test/a.bin", "http://h.test:8080/b.bin", "http://h.test/c.bin"}, 2},
        {"another family of the host", {"http://h.test/a.bin", "ftp://h.test/b.bin", "ftp://h.test/c.bin"}, 2},
        {"https on its own default port", {"http://h.test/a.bin", "https://h.test/b.bin"}, 2},
        {"another host", {"http://h.test/a.bin", "http://g.test/b.bin", "http://h.test/c.bin"}, 2},
        {"no scheme a login serves: each is searched", {"gopher://h.test/a", "gopher://h.test/b"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLogins keyring;
        keyring.userOfServer = {{"http h.test:80", "anna"}, {"http h.test:8080", "otto"},
                                {"ftp h.test:21", "fred"},  {"https h.test:443", "hugo"},
                                {"http g.test:80", "gina"}, {"gopher h.test:80", "gus"}};
        const LoginRound round;
        for (const std::string& url : c.urls) {
            SCOPED_TRACE(url);
            const auto own = keyring.userOfServer.find(ScriptedLogins::serverOf(url));
            EXPECT_EQ(userIn(LoginRound::availableAuth(keyring, url)), own->second);
        }
        EXPECT_EQ(keyring.searches, c.searches);
    }
}

// What a round found ends with it: a login saved after it is found by the next round, and outside a round every
// address is searched. Nested rounds are one.
TEST(StoredLoginRoundTest, WhatARoundFoundEndsWithIt)
{
    ScriptedLogins keyring;
    const std::string url = "http://h.test/a.bin";
    {
        const LoginRound round;
        EXPECT_EQ(userIn(LoginRound::availableAuth(keyring, url)), "");
    }
    keyring.userOfServer["http h.test:80"] = "anna";
    {
        const LoginRound round;
        EXPECT_EQ(userIn(LoginRound::availableAuth(keyring, url)), "anna");
        {
            const LoginRound inner;
            EXPECT_EQ(userIn(LoginRound::availableAuth(keyring, url)), "anna");
        }
        keyring.userOfServer.clear();
        EXPECT_EQ(userIn(LoginRound::availableAuth(keyring, url)), "anna");
    }
    EXPECT_EQ(keyring.searches, 2u);
    EXPECT_EQ(userIn(LoginRound::availableAuth(keyring, url)), "");
    EXPECT_EQ(userIn(LoginRound::availableAuth(keyring, url)), "");
    EXPECT_EQ(keyring.searches, 4u);
}

class LoginDialogs : public RecordingDialogs {
public:
    ScriptedLogins logins;
    Dictionary getAvailableAuth(const std::string& url) override { return logins.getAvailableAuth(url); }
};

class StoredLoginHandOverTest : public ArrivalFixture {
protected:
    StoredLoginHandOverTest()
    {
        recordingDialogs = loginDialogs;
        dialogs = DialogSides::of(*loginDialogs);
    }

    // The user each link's task carries; empty for none.
    std::map<std::string, std::string> usersOfTasks(const std::vector<std::string>& urls)
    {
        std::map<std::string, std::string> users;
        for (const RVTask::Ptr& task : face().tasker()->allTask())
            if (const auto url = std::dynamic_pointer_cast<RVUrl>(task))
                if (std::find(urls.begin(), urls.end(), url->url().value_or("")) != urls.end())
                    users[*url->url()] = url->useAuthorizationValue() ? url->userName().value_or("") : "";
        return users;
    }

    std::shared_ptr<LoginDialogs> loginDialogs = std::make_shared<LoginDialogs>();
};

// Each route that hands over many links at once, twice: the first hand-over's links of two servers of one host
// (the web and FTP) take each their server's login, and the second's take the logins as they were changed in
// between (one saved, the other removed).
TEST_F(StoredLoginHandOverTest, EachHandOverTakesTheLoginsOfItsLinksServersAsTheyStandThen)
{
    launch();
    showDialog(false);
    recordingDialogs->ticks = std::vector<bool>(4, true);
    const struct {
        const char* name;
        std::function<void(const std::vector<std::string>& urls)> handOver;
    } routes[] = {
        {"Kavo URL (the bus's Open)", [this](const std::vector<std::string>& urls) { openUris(urls); }},
        {"Scripting.AddURL, a call a link",
         [this](const std::vector<std::string>& urls) {
             for (const std::string& url : urls)
                 scripting().sendNotifAddUrl({{"url", url}});
         }},
        {"Scripting.AddURLs",
         [this](const std::vector<std::string>& urls) {
             scripting().sendNotifAddUrls({{"urls", Array(urls.begin(), urls.end())}});
         }},
    };
    int n = 0;
    for (const auto& route : routes) {
        SCOPED_TRACE(route.name);
        const auto links = [&] {
            const std::string name = std::to_string(++n);
            return std::vector<std::string>{"http://127.0.0.1/" + name + "a.bin", "ftp://127.0.0.1/" + name + "b.bin",
                                            "http://127.0.0.1/" + name + "c.bin", "ftp://127.0.0.1/" + name + "d.bin"};
        };
        const auto handedOver = [&](const std::vector<std::string>& urls) {
            const size_t before = taskCount();
            route.handOver(urls);
            EXPECT_TRUE(runLoopUntil([&] { return taskCount() == before + urls.size(); })) << taskCount();
            return usersOfTasks(urls);
        };
        loginDialogs->logins.userOfServer = {{"http 127.0.0.1:80", "anna"}};
        const std::vector<std::string> first = links();
        EXPECT_EQ(handedOver(first), (std::map<std::string, std::string>{
                                         {first[0], "anna"}, {first[1], ""}, {first[2], "anna"}, {first[3], ""}}));

        loginDialogs->logins.userOfServer = {{"ftp 127.0.0.1:21", "fred"}};
        const std::vector<std::string> second = links();
        EXPECT_EQ(handedOver(second), (std::map<std::string, std::string>{
                                          {second[0], ""}, {second[1], "fred"}, {second[2], ""}, {second[3], "fred"}}));
    }
}

} // namespace
} // namespace AppTests
