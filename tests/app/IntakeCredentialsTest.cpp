// Cookies and credentials of a new task: which given text wins, when the browsers are asked, and when the
// stored login is used.
#include "IntakeFixture.h"

namespace AppTests {
namespace {

using Platform::Array;
using Platform::Dictionary;

constexpr const char* kUrl = "http://127.0.0.1/file.bin";

using IntakeCredentialsTest = IntakeFixture;

TEST_F(IntakeCredentialsTest, GivenCookiesWinAndOnlyTheirAbsenceAsksTheBrowsers)
{
    scriptedDialogs->cookieOfAllBrowsers = "all=1";
    scriptedDialogs->cookieOfBrowser = {{"Firefox", "fox=1"}};
    struct Case {
        const char* title;
        Dictionary params;
        std::optional<std::string> cookies;
        std::vector<std::string> browsersAsked;
    };
    const std::vector<Case> cases = {
        {"cookies win over cookie", {{"cookies", "a=1"}, {"cookie", "b=2"}}, "a=1", {}},
        {"the first of a list", {{"cookies", Array{"a=1", "c=3"}}, {"cookie", "b=2"}}, "a=1", {}},
        {"an empty list leaves the browsers", {{"cookies", Array{}}}, "all=1", {"cookies " + std::string(kUrl)}},
        {"cookie alone", {{"cookie", "b=2"}}, "b=2", {}},
        {"a lone blank asks the named browser",
         {{"cookie", " "}, {"active_app", "Firefox"}},
         "fox=1",
         {"cookies of Firefox " + std::string(kUrl)}},
        {"nothing given asks every browser", {}, "all=1", {"cookies " + std::string(kUrl)}},
        {"our own name asks every browser", {{"active_app", "Kavo3"}}, "all=1", {"cookies " + std::string(kUrl)}},
        {"an empty text is no cookie, and no browser is asked", {{"cookie", ""}}, std::nullopt, {}},
        {"a browser without cookies",
         {{"active_app", "Chromium"}},
         std::nullopt,
         {"cookies of Chromium " + std::string(kUrl)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        scriptedDialogs->asked.clear();
        Dictionary params = c.params;
        params["url"] = kUrl;
        // Only the cookies count: the person answered for the stored login in the dialog.
        params["loginChosen"] = true;
        params["savePath"] = folder.string();
        const RVUrl::Ptr task = add(params);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->cookies(), c.cookies);
        EXPECT_EQ(std::filesystem::exists(task->cookiesPath()), c.cookies.has_value());
        EXPECT_EQ(scriptedDialogs->asked, c.browsersAsked);
    }
}

TEST_F(IntakeCredentialsTest, StoredLoginsServeEveryRouteUnlessThePersonAnsweredInTheDialog)
{
    scriptedDialogs->auth = {
        {"StoredCookieAuth", Dictionary{{"uid", 17}, {"cookie", "session=abc"}}},
        {"StoredPassAuth", Dictionary{{"srvr", "127.0.0.1"}, {"acct", "anna"}, {"pass", "secret"}}},
    };
    struct Case {
        const char* title;
        Dictionary params;
        bool asked;
        std::optional<std::string> cookies;
        bool useAuthorization;
        std::optional<std::string> user;
    };
    const std::vector<Case> cases = {
        {"the person's answer in the dialog is final",
         {{"sender", "new"}, {"loginChosen", true}, {"cookie", "a=1"}},
         false,
         "a=1",
         false,
         std::nullopt},
        {"an address typed into the dialog gets the stored login",
         {{"sender", "new"}, {"useAuthorization", false}, {"cookie", "a=1"}},
         true,
         "a=1; session=abc",
         true,
         "anna"},
        {"an extension gets the stored login", {{"sender", "Extension"}}, true, "session=abc", true, "anna"},
        {"no sender counts as outside", {}, true, "session=abc", true, "anna"},
        {"a given cookie is joined with one separator",
         {{"sender", "Plugin"}, {"cookie", "a=1"}},
         true,
         "a=1; session=abc",
         true,
         "anna"},
        {"and none added after its own",
         {{"sender", "Plugin"}, {"cookie", "a=1;"}},
         true,
         "a=1; session=abc",
         true,
         "anna"},
        {"a default no from the address field is no answer",
         {{"sender", "QuickAdd"}, {"useAuthorization", false}},
         true,
         "session=abc",
         true,
         "anna"},
        {"a stored cookie the sender gave already goes once",
         {{"sender", "Extension"}, {"cookie", "session=abc; a=1"}},
         true,
         "session=abc; a=1",
         true,
         "anna"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        scriptedDialogs->asked.clear();
        Dictionary params = c.params;
        params["url"] = kUrl;
        params["savePath"] = folder.string();
        const RVUrl::Ptr task = add(params);
        ASSERT_TRUE(task);
        EXPECT_EQ(scriptedDialogs->asked.size() == 1 && scriptedDialogs->asked.front() == "auth " + std::string(kUrl),
                  c.asked);
        EXPECT_EQ(task->cookies(), c.cookies);
        EXPECT_EQ(task->uidCookie(), c.asked ? std::optional<std::string>("17") : std::nullopt);
        EXPECT_EQ(task->useAuthorizationValue(), c.useAuthorization);
        EXPECT_EQ(task->userName(), c.user);
        EXPECT_EQ(task->getPassword(), c.user ? std::optional<std::string>("secret") : std::nullopt);
        const DownloadEntity* job = engine->added(task->uidValue());
        ASSERT_TRUE(job);
        EXPECT_EQ(job->useAuthorization, c.useAuthorization);
        EXPECT_EQ(job->password, c.user ? "secret" : "");
    }
}

} // namespace
} // namespace AppTests
