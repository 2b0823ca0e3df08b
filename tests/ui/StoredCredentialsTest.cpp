/*
 * Tests how stored credentials, at most one cookie and one login here, are collected and passed
 * on. They come from a lookup by URL, a picked entry, saved defaults or a task, and leave as table
 * rows or as keys added to other dictionaries. The first tests feed them through a fake lookup
 * that compares whole strings, so a plain "u" can serve as the URL. The store fixture adds a task
 * store, because defaults and tasks name a cookie only by its uid. Throughout, having no
 * dictionary differs from having an empty one.
 */
#include "FakeSecretStore.h"
#include "support/TaskStoreFile.h"
#include "support/TempDir.h"
#include "support/ui/UiFixture.h"

#include "App/Seams/CredentialSide.h"
#include "Model/Records/RVUrl.h"
#include "Model/Store/KavoCooker.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "UI/Controls/Localized.h"
#include "UI/Intake/CredentialTableModel.h"
#include "UI/Intake/KavoKeychain.h"
#include "UI/Intake/StoredCredentials.h"

#include <map>

using namespace UiTest;
using Platform::Dictionary;
using Platform::Value;

namespace {

const Dictionary login{{"srvr", "example.com"}, {"acct", "alice"}, {"pass", "s3cret"}};
// The uid is what hand-offs and defaults use to name the cookie, while the cookie entry holds the
// text that is sent. That entry also tells a cookie from a login when one is picked.
const Dictionary cookie{{"uid", "C-1"}, {"host", "example.com"}, {"srvr", "example.com"}, {"cookie", "b=2"}};

// The program's lookup by host, answered from a table.
class FakeCredentialSide : public CredentialSide {
public:
    // Keyed by the exact string handed to the lookup; no host is extracted from it.
    std::map<std::string, Dictionary> stored;
    Dictionary getAvailableAuth(const std::string& url) override
    {
        // An unknown URL yields an empty dictionary, which takeAvailableFor reports as false.
        const auto found = stored.find(url);
        return found == stored.end() ? Dictionary{} : found->second;
    }
};

// Reduces the rows to pairs of user and password text, in row order, so that a whole table can be
// compared at once.
std::vector<std::pair<std::string, std::string>> rowsOf(const StoredCredentials& credentials)
{
    std::vector<std::pair<std::string, std::string>> rows;
    for (const StoredCredentials::Row& row : credentials.rows())
        rows.emplace_back(row.user, row.pass);
    return rows;
}

// A cookie has no password to mask, so its row shows this text instead. Looking it up keeps the
// expectation right in whatever language is loaded.
std::string webSitePass()
{
    return Localized::text("strWebSitePass").toStdString();
}

class StoredCredentialsTest : public UiFixture {};

TEST_F(StoredCredentialsTest, LookupByHostFillsTheTable)
{
    FakeCredentialSide side;
    side.stored["http://example.com/f.zip"] = {{"StoredPassAuth", login}, {"StoredCookieAuth", cookie}};
    StoredCredentials credentials;
    CredentialTableModel table(credentials);

    EXPECT_TRUE(credentials.takeAvailableFor("http://example.com/f.zip", side));
    // The model was built while the credentials were empty, and the test reloads it after each
    // change before reading rows from it.
    table.reload();
    // The cookie's row comes first and is named by its host; the login follows under its account,
    // with the password masked.
    EXPECT_EQ(rowsOf(credentials),
              (std::vector<std::pair<std::string, std::string>>{{"example.com", webSitePass()}, {"alice", "******"}}));
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.data(table.index(1, CredentialTableModel::UserColumn)).toString(), "alice");
    EXPECT_EQ(table.data(table.index(1, CredentialTableModel::PassColumn)).toString(), "******");
    EXPECT_FALSE(table.flags(table.index(0, 0)) & Qt::ItemIsEditable);

    // A URL without anything stored (or without a host) empties the dictionary but keeps one.
    EXPECT_FALSE(credentials.takeAvailableFor("no host at all", side));
    table.reload();
    EXPECT_TRUE(credentials.exists());
    EXPECT_TRUE(credentials.entries().empty());
    EXPECT_EQ(table.rowCount(), 0);
}

// A picked dictionary with cookie text is filed as the cookie, another one as the login. Each
// replaces only its own kind, and picking nothing removes the login but keeps the cookie.
TEST_F(StoredCredentialsTest, PickerFilesByCookie)
{
    const Dictionary otherLogin{{"srvr", "example.com"}, {"acct", "bob"}, {"pass", "x"}};
    const struct {
        const char* name;
        std::optional<Dictionary> before; // none: no dictionary
        std::optional<Dictionary> picked;
        Dictionary expected;
    } cases[] = {
        {"cookie into none", std::nullopt, cookie, {{"StoredCookieAuth", cookie}}},
        {"login beside a cookie",
         Dictionary{{"StoredCookieAuth", cookie}},
         otherLogin,
         {{"StoredCookieAuth", cookie}, {"StoredPassAuth", otherLogin}}},
        {"login replaces login", Dictionary{{"StoredPassAuth", login}}, otherLogin, {{"StoredPassAuth", otherLogin}}},
        {"nothing picked drops the login",
         Dictionary{{"StoredPassAuth", login}, {"StoredCookieAuth", cookie}},
         std::nullopt,
         {{"StoredCookieAuth", cookie}}},
        {"nothing picked into none", std::nullopt, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCredentialSide side;
        StoredCredentials credentials;
        // The lookup is skipped when the case starts with no dictionary, because even a lookup
        // that finds nothing leaves an empty one behind.
        if (c.before) {
            side.stored["u"] = *c.before;
            credentials.takeAvailableFor("u", side);
        }
        credentials.takePicked(c.picked);
        // Holds for all cases, including nothing picked into none: takePicked creates the
        // dictionary if there was none.
        EXPECT_TRUE(credentials.exists());
        EXPECT_EQ(Value(credentials.entries()), Value(c.expected));
    }
}

TEST_F(StoredCredentialsTest, RemovingTheLastRowDropsTheDictionary)
{
    FakeCredentialSide side;
    side.stored["u"] = {{"StoredPassAuth", login}, {"StoredCookieAuth", cookie}};
    StoredCredentials credentials;
    credentials.takeAvailableFor("u", side);

    // With two rows the valid indexes are 0 and 1, so this one is ignored.
    credentials.removeRow(5);
    EXPECT_EQ(credentials.rows().size(), 2u);
    credentials.removeRow(0);
    EXPECT_EQ(rowsOf(credentials), (std::vector<std::pair<std::string, std::string>>{{"alice", "******"}}));
    // Index 0 again, because the login moved up when the cookie's row went. With the last row the
    // dictionary itself goes, unlike after a failed lookup.
    credentials.removeRow(0);
    EXPECT_FALSE(credentials.exists());
}

// Runs the same credentials through both hand-offs, which treat a request's cookie and a login
// differently.
TEST_F(StoredCredentialsTest, HandOffKeys)
{
    const Dictionary loginWithoutPass{{"srvr", "example.com"}, {"acct", "alice"}};
    const struct {
        const char* name;
        Dictionary stored;
        Dictionary request; // what the hand-off holds before
        // For a new download the cookie is appended to the request's: "a=1" and "b=2" give
        // "a=1;b=2", while an empty request cookie adds no semicolon. A login without password
        // adds no name, yet still sets enableAuth.
        Dictionary add;
        // For an edit the stored cookie replaces the request's, and a login sets useAuthorization
        // instead of the server and protocol keys. Here a login without password turns enableAuth
        // off.
        Dictionary edit;
    } cases[] = {
        {"cookie after the request's",
         {{"StoredCookieAuth", cookie}},
         {{"cookie", "a=1"}},
         {{"cookie", "a=1;b=2"}, {"uidCookie", "C-1"}, {"enableAuth", true}},
         {{"cookie", "b=2"}, {"uidCookie", "C-1"}, {"enableAuth", true}}},
        {"cookie alone",
         {{"StoredCookieAuth", cookie}},
         {{"cookie", ""}},
         {{"cookie", "b=2"}, {"uidCookie", "C-1"}, {"enableAuth", true}},
         {{"cookie", "b=2"}, {"uidCookie", "C-1"}, {"enableAuth", true}}},
        {"login",
         {{"StoredPassAuth", login}},
         {},
         {{"userName", "alice"},
          {"userPassword", "s3cret"},
          {"enableAuth", true},
          {"loginServer", "example.com"},
          {"loginProtocol", ""}},
         {{"userName", "alice"}, {"userPassword", "s3cret"}, {"enableAuth", true}, {"useAuthorization", true}}},
        {"login without password",
         {{"StoredPassAuth", loginWithoutPass}},
         {},
         {{"enableAuth", true}},
         {{"enableAuth", false}}},
        {"empty dictionary", {}, {}, {{"enableAuth", false}}, {{"enableAuth", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCredentialSide side;
        side.stored["u"] = c.stored;
        StoredCredentials credentials;
        credentials.takeAvailableFor("u", side);
        // Two separate copies, so that keys written by one hand-off cannot hide a gap in the
        // other.
        Dictionary add = c.request, edit = c.request;
        credentials.addToAddParams(add);
        credentials.addToEditParams(edit);
        EXPECT_EQ(Value(add), Value(c.add));
        EXPECT_EQ(Value(edit), Value(c.edit));
    }
}

// Defaults carry references and not secrets: the cookie goes in as its uid, and the password is
// left out. A login without a server adds nothing, not even its user name.
TEST_F(StoredCredentialsTest, DefaultsCarryCookieUidAndService)
{
    const struct {
        const char* name;
        Dictionary stored;
        Dictionary expected;
    } cases[] = {
        {"both",
         {{"StoredPassAuth", login}, {"StoredCookieAuth", cookie}},
         {{"cookie", "C-1"}, {"Service", "example.com"}, {"UserName", "alice"}}},
        {"login from a task (no server)", {{"StoredPassAuth", Dictionary{{"acct", "alice"}, {"pass", "p"}}}}, {}},
        {"none", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCredentialSide side;
        side.stored["u"] = c.stored;
        StoredCredentials credentials;
        credentials.takeAvailableFor("u", side);
        Dictionary defaults;
        credentials.addToDefaults(defaults);
        EXPECT_EQ(Value(defaults), Value(c.expected));
    }
}

// The saved defaults and an edited task name their credentials by cookie uid and account.
class StoredCredentialsStoreTest : public StoredCredentialsTest {
protected:
    void SetUp() override
    {
        StoredCredentialsTest::SetUp();
        // The order matters: the cooker needs the open store's context before it can create and
        // save the cookie whose uid the test uses. A fatal failure here keeps the test body from
        // running.
        context = TestSupport::openTaskStore(dir);
        ASSERT_TRUE(context);
        cooker.setContext(context.get());
        KavoCookie::Ptr made = cooker.addCookieValue("b=2", "http://example.com");
        ASSERT_TRUE(made);
        ASSERT_TRUE(cooker.save());
        uid = made->uid().value_or("");
    }

    // Members are destroyed in reverse order, so the cooker goes before the context it was given,
    // and the directory is removed only after both.
    TestSupport::TempDir dir{"storedcredentials"};
    std::unique_ptr<Platform::ObjectContext> context;
    KavoCooker cooker;
    std::string uid;
};

TEST_F(StoredCredentialsStoreTest, FromDefaultsAndFromATask)
{
    FakeSecretStore store;
    KavoKeychain keychain(store);
    ASSERT_TRUE(keychain.setPassword("s3cret", "example.com", "alice"));

    StoredCredentials credentials;
    // No UserName is passed, so the account in the login row comes from the keychain entry for the
    // service.
    EXPECT_TRUE(credentials.takeDefaults({{"cookie", uid}, {"Service", "example.com"}}, cooker, keychain));
    EXPECT_EQ(rowsOf(credentials),
              (std::vector<std::pair<std::string, std::string>>{{"example.com", webSitePass()}, {"alice", "******"}}));
    // Neither name is known, so the earlier credentials are dropped and an empty dictionary
    // remains, as after a lookup without a result.
    EXPECT_FALSE(credentials.takeDefaults({{"cookie", "unknown"}, {"Service", "other.org"}}, cooker, keychain));
    EXPECT_TRUE(credentials.exists());
    EXPECT_TRUE(credentials.entries().empty());

    RVUrl::Ptr task = context->insertNewObject<RVUrl>(RVUrl::entityName);
    // A new task has neither login nor cookie uid, so there is nothing to take.
    EXPECT_FALSE(credentials.takeTask(*task, cooker));
    task->setUserName("bob");
    task->setUserPassword("pw");
    task->setUidCookie(uid);
    EXPECT_TRUE(credentials.takeTask(*task, cooker));
    // A login from a task has no server entry, unlike one from the lookup; this is the shape that
    // adds nothing to the defaults.
    EXPECT_EQ(Value(Platform::lookup(credentials.entries(), "StoredPassAuth")),
              Value(Dictionary{{"acct", "bob"}, {"pass", "pw"}}));
    // The task holds only the uid; the cooker finds the cookie's text by it.
    EXPECT_EQ(Platform::lookup(credentials.entries(), "StoredCookieAuth")["cookie"].toString(), "b=2");

    // A password alone turns the box on without a row.
    RVUrl::Ptr bare = context->insertNewObject<RVUrl>(RVUrl::entityName);
    bare->setUserPassword("pw");
    // The result can be true while the entries are empty, so callers cannot derive one from the
    // other.
    EXPECT_TRUE(credentials.takeTask(*bare, cooker));
    EXPECT_TRUE(credentials.entries().empty());
}

} // namespace
