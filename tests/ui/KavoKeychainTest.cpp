// Site passwords over the keyring: on an in-memory one and on a real Secret Service of the test's own.

#include "FakeSecretStore.h"
#include "platform/KeyringSession.h"

#include "App/Intake/LoginRound.h"
#include "App/Seams/CredentialSide.h"
#include "Platform/LibsecretStore.h"
#include "UI/Intake/KavoKeychain.h"

#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace {

// The server name under which the proxy's login sits in the same store as the site logins.
// `KavoKeychain` has to keep its hands off it.
constexpr const char* kProxyServer = "com.tarvex.Kavo3.proxy";

// Sorted, so that a test does not depend on the order in which a store lists its items. Repeated
// accounts stay in, and a login stored twice would show.
std::vector<std::string> accountsOf(const std::vector<Platform::Dictionary>& entries)
{
    std::vector<std::string> accounts;
    for (const Platform::Dictionary& entry : entries)
        accounts.push_back(Platform::lookup(entry, "acct").toString());
    std::sort(accounts.begin(), accounts.end());
    return accounts;
}

// Runs each test once on the in-memory store and once on the keyring. Tests use `keychain()` for
// the behaviour under test and go to `store` directly to place or read items past its rules.
class KavoKeychainTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (GetParam() == "fake") {
            store = std::make_unique<FakeSecretStore>();
            return;
        }
        // A fatal failure in `SetUp` keeps the test body from running, so no test goes on without
        // a store.
        ASSERT_TRUE(KeyringSession::shared().running()) << KeyringSession::shared().error();
        store = std::make_unique<Platform::LibsecretStore>();
        // The keyring session is shared between tests, so logins left by an earlier one are
        // removed here. The in-memory store is new each time and needs no such step.
        for (const Platform::StoredLogin& login : store->items())
            store->remove(login.server, login.account);
    }

    // Reads the protocol from the store itself. A login that is not there gives "(none)", which
    // equals no protocol, so the comparison fails with a readable value.
    std::string protocolOf(const std::string& server, const std::string& account)
    {
        for (const Platform::StoredLogin& login : store->items(server))
            if (login.account == account)
                return login.protocol;
        return "(none)";
    }

    // Declared before `made` and so destroyed after it: the keychain is built on `*store` and must
    // not outlive it.
    std::unique_ptr<Platform::SecretStore> store;
    std::unique_ptr<KavoKeychain> made;
    // Built on first use, because the store is chosen only in `SetUp`. Later calls in the same
    // test return the same keychain.
    KavoKeychain& keychain()
    {
        if (!made)
            made = std::make_unique<KavoKeychain>(*store);
        return *made;
    }
};

TEST_P(KavoKeychainTest, StoresUnderTheServerItNamesWithTheSchemesProtocolAndFindsItInAnyCase)
{
    const struct {
        const char* service;
        const char* server;
        const char* protocol;
    } cases[] = {
        {"HTTPS://A.B.C/", "a.b.c:443", "https"},
        {"a.b.c", "a.b.c", "http"},
        {"D.E/", "d.e", "http"},
        {"d.e:8080", "d.e:8080", "http"},
        {"ftp://Files.Example.ORG/pub", "files.example.org:21", "ftp"},
        {"ftps://h.i:2121/", "h.i:2121", "ftps"},
        {"http://ann@[::1]:8080/x", "[::1]:8080", "http"},
    };
    // The logins pile up over the cases, so d.e and d.e:8080 end up side by side and must not be
    // mistaken for each other.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.service);
        ASSERT_TRUE(keychain().setPassword("pw", c.service, "ann"));
        EXPECT_EQ(protocolOf(c.server, "ann"), c.protocol);
        // Names are stored in lower case; asking in capitals shows that the lookup folds case as
        // well.
        const std::optional<Platform::Dictionary> found =
            keychain().getAccountForHost(QString(c.server).toUpper().toStdString());
        ASSERT_TRUE(found);
        EXPECT_EQ(Platform::lookup(*found, "srvr").toString(), c.server);
        EXPECT_EQ(Platform::lookup(*found, "acct").toString(), "ann");
        EXPECT_EQ(Platform::lookup(*found, "pass").toString(), "pw");
        EXPECT_TRUE(Platform::lookup(*found, "cdat").isDate());
    }
}

// A server holds one login when it is set through the keychain. Saving bob for A.B.C therefore
// removes ann from a.b.c, although the account and the letter case differ.
TEST_P(KavoKeychainTest, ASecondUserReplacesTheFirstAndAnEmptyPasswordReadsAsNone)
{
    ASSERT_TRUE(keychain().setPassword("one", "a.b.c", "ann"));
    ASSERT_TRUE(keychain().setPassword("two", "A.B.C", "bob"));
    EXPECT_EQ(accountsOf(keychain().accountsForService("a.b.c")), std::vector<std::string>{"bob"});
    EXPECT_EQ(keychain().passwordForService("a.b.c", "bob"), "two");

    // An empty password is accepted and the account is listed, but both lookups treat it as no
    // login. Callers thus never get an empty password to send.
    ASSERT_TRUE(keychain().setPassword("", "a.b.c", "carl"));
    EXPECT_EQ(accountsOf(keychain().accountsForService("a.b.c")), std::vector<std::string>{"carl"});
    EXPECT_EQ(keychain().passwordForService("a.b.c", "carl"), std::nullopt);
    EXPECT_EQ(keychain().getAccountForHost("a.b.c"), std::nullopt);
}

TEST_P(KavoKeychainTest, TheProxysPasswordIsNeitherListedNorDeletedNorOverwritten)
{
    // Placed through the store, because `setPassword` refuses this server name, as checked further
    // down.
    store->store(kProxyServer, "proxy-user", "proxy", "proxy-secret");
    ASSERT_TRUE(keychain().setPassword("pw", "a.b.c", "ann"));

    EXPECT_EQ(accountsOf(keychain().allAccounts()), std::vector<std::string>{"ann"});
    EXPECT_TRUE(keychain().accountsForService(kProxyServer).empty());
    EXPECT_EQ(keychain().getAccountForHost(kProxyServer), std::nullopt);
    KavoKeychain::Error error;
    EXPECT_FALSE(keychain().deletePassword(kProxyServer, std::nullopt, &error));
    EXPECT_FALSE(keychain().deletePassword(kProxyServer, "proxy-user"));
    EXPECT_FALSE(keychain().setPassword("other", kProxyServer, "someone"));
    // The login to change does exist, so the refusal comes from the target: a change must not move
    // a site's login onto the proxy's entry.
    EXPECT_FALSE(keychain().updatePassword("other", "a.b.c", "ann", kProxyServer, "proxy-user"));
    EXPECT_EQ(store->find(kProxyServer, "proxy-user"), "proxy-secret");
    // The one item left is the proxy's own; the refused save for "someone" has added nothing
    // beside it.
    EXPECT_EQ(store->items(kProxyServer).size(), 1u);
}

TEST_P(KavoKeychainTest, DeletingWithoutAnAccountEmptiesTheServerAndFailuresAreReported)
{
    // Two accounts on one server can only be set up through the store, since `setPassword` would
    // replace the first with the second.
    store->store("a.b.c", "ann", "http", "1");
    store->store("a.b.c", "bob", "https", "2");
    ASSERT_TRUE(keychain().setPassword("3", "x.y", "carl"));

    // No account means all accounts of the server, whatever their protocol: ann on http and bob on
    // https both go, while carl on x.y stays.
    ASSERT_TRUE(keychain().deletePassword("A.B.C", std::nullopt));
    EXPECT_TRUE(keychain().accountsForService("a.b.c").empty());
    EXPECT_EQ(accountsOf(keychain().allAccounts()), std::vector<std::string>{"carl"});

    KavoKeychain::Error error;
    // The server was emptied just above, so a second delete has nothing to remove and says so
    // instead of reporting success.
    EXPECT_FALSE(keychain().deletePassword("a.b.c", std::nullopt, &error));
    EXPECT_EQ(error.code, KavoKeychain::notFound);
    EXPECT_FALSE(keychain().deletePassword("x.y", "nobody", &error));
    EXPECT_EQ(error.code, KavoKeychain::notFound);
    // An empty server is an error of its own and not a wildcard: it must not delete carl's login
    // wherever that is.
    EXPECT_FALSE(keychain().deletePassword("", "carl", &error));
    EXPECT_EQ(error.code, KavoKeychain::missingArguments);
    EXPECT_TRUE(keychain().deletePassword("x.y", "carl"));
    EXPECT_TRUE(keychain().allAccounts().empty());
}

TEST_P(KavoKeychainTest, AChangeMovesTheLoginToTheTypedServerAndProtocolKeepingItsDate)
{
    ASSERT_TRUE(keychain().setPassword("old", "https://a.b.c/", "ann"));
    // Read before the change, because the old entry is gone afterwards and the date could not be
    // compared.
    const Platform::Value created = Platform::lookup(keychain().accountsForService("a.b.c:443").front(), "cdat");

    ASSERT_TRUE(keychain().updatePassword("new", "A.B.C:443/", "ann", "ftp://New.Host/", "bob"));
    EXPECT_TRUE(keychain().accountsForService("a.b.c:443").empty());
    EXPECT_EQ(protocolOf("new.host:21", "bob"), "ftp");
    EXPECT_EQ(keychain().passwordForService("new.host:21", "bob"), "new");
    EXPECT_EQ(Platform::lookup(keychain().accountsForService("new.host:21").front(), "cdat").toDate(),
              created.toDate());

    // Each of the four names is left empty in turn, the others being valid. The last case has all
    // four but names a server without a login, which is a different error.
    const struct {
        const char* service;
        const char* account;
        const char* newService;
        const char* newAccount;
        int code;
    } failures[] = {
        {"", "bob", "x.y", "bob", KavoKeychain::missingArguments},
        {"new.host:21", "", "x.y", "bob", KavoKeychain::missingArguments},
        {"new.host:21", "bob", "", "bob", KavoKeychain::missingArguments},
        {"new.host:21", "bob", "x.y", "", KavoKeychain::missingArguments},
        {"nowhere.org", "bob", "x.y", "bob", KavoKeychain::notFound},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(std::string(f.service) + " " + f.account + " -> " + f.newService + " " + f.newAccount);
        KavoKeychain::Error error;
        EXPECT_FALSE(keychain().updatePassword("pw", f.service, f.account, f.newService, f.newAccount, &error));
        EXPECT_EQ(error.code, f.code);
    }
    // None of the failed changes may have touched the login they started from.
    EXPECT_EQ(keychain().passwordForService("new.host:21", "bob"), "new");
    KavoKeychain::Error error;
    EXPECT_FALSE(keychain().setPassword("pw", "a.b.c", "", &error));
    EXPECT_EQ(error.code, KavoKeychain::missingArguments);
    EXPECT_EQ(std::string(KavoKeychain::errorDomain), "com.tarvex.Kavo3.Keychain");
}

// A login goes only to the protocol family (web: HTTP and HTTPS; FTP), host and port it was saved for, and the
// list shows it so that, typed back, it names the same. A host alone, as every login kept before logins had ports,
// serves the web on its default ports; an older FTP login serves FTP on its default port.
TEST_P(KavoKeychainTest, ALoginServesOnlyTheFamilyHostAndPortItWasSavedFor)
{
    // The map is walked in key order, so the marks collected below come out alphabetically and can
    // be compared with strings such as "AB".
    const std::map<char, std::string> addresses = {
        {'A', "http://h.example/f"},       {'B', "https://h.example/f"}, {'C', "http://h.example:8080/f"},
        {'D', "https://h.example:8080/f"}, {'E', "ftp://h.example/f"},   {'F', "ftp://h.example:2121/f"},
        {'G', "http://other.example/f"},   {'H', "http://[::1]:8080/f"}, {'I', "ftp://h.example:8080/f"},
    };
    const struct {
        const char* typed; // as a person types it, or empty for an item an older version stored
        const char* oldProtocol; // that item's protocol, under the bare host "h.example"
        const char* served; // the addresses above
        const char* shown;
    } cases[] = {
        {"h.example", "", "AB", "h.example"},
        {"H.Example:8080", "", "CD", "h.example:8080"},
        {"http://h.example:8080/", "", "CD", "h.example:8080"},
        {"http://h.example", "", "A", "http://h.example"},
        {"https://h.example/", "", "B", "https://h.example"},
        {"ftp://h.example:2121", "", "F", "ftp://h.example:2121"},
        {"ftp://h.example", "", "E", "ftp://h.example"},
        {"[::1]:8080", "", "H", "[::1]:8080"},
        {"", "http", "AB", "h.example"},
        {"", "https", "AB", "h.example"},
        {"", "ftp", "E", "ftp://h.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.typed ? c.typed : std::string("older item, ") + c.oldProtocol);
        // The keychain and its store last over all cases. A login left from the case before would
        // add marks of its own and break the count of one below.
        for (const Platform::StoredLogin& login : store->items())
            store->remove(login.server, login.account);
        if (*c.typed)
            ASSERT_TRUE(keychain().setPassword("pw", c.typed, "ann"));
        else
            store->store("h.example", "ann", c.oldProtocol, "pw");

        std::string served;
        for (const auto& [mark, url] : addresses) {
            const std::optional<Platform::Dictionary> login =
                keychain().getAccountForAddress(QUrl(QString::fromStdString(url)));
            if (!login)
                continue;
            served += mark;
            EXPECT_EQ(Platform::lookup(*login, "pass").toString(), "pw") << url;
        }
        EXPECT_EQ(served, c.served);

        const std::vector<Platform::Dictionary> listed = keychain().allAccounts();
        ASSERT_EQ(listed.size(), 1u);
        const std::string shown = KavoKeychain::shownServer(listed.front());
        EXPECT_EQ(shown, c.shown);
        if (*c.typed) {
            EXPECT_EQ(KavoKeychain::serverOf(shown), Platform::lookup(listed.front(), "srvr").toString());
        }
    }
}

// The logins a list's adds look up once for the whole list: a login saved, changed or removed here meanwhile is
// what the next add finds.
TEST_P(KavoKeychainTest, TheAddsUnderWayFindWhatIsSavedChangedOrRemovedMeanwhile)
{
    // Answers a request for a login from the keychain, wrapped under "StoredPassAuth" when there
    // is one and as an empty dictionary when there is none.
    struct KeychainLogins : CredentialSide {
        KavoKeychain* keychain = nullptr;
        Platform::Dictionary getAvailableAuth(const std::string& url) override
        {
            const std::optional<Platform::Dictionary> account =
                keychain->getAccountForAddress(QUrl(QString::fromStdString(url)));
            return account ? Platform::Dictionary{{"StoredPassAuth", *account}} : Platform::Dictionary{};
        }
    } logins;
    logins.keychain = &keychain();
    const std::string url = "http://h.example/f.bin";
    // Asks through `LoginRound` and not the keychain directly, so an answer remembered during the
    // round would show. No login comes out as an empty user name.
    const auto userNow = [&] {
        const Platform::Dictionary found = LoginRound::availableAuth(logins, url);
        return Platform::lookup(Platform::lookup(found, "StoredPassAuth").toDictionary(), "acct").toString();
    };
    // The order matters: the change needs the ann that the first step saved, and the removal needs
    // the bob that the change left.
    const struct {
        const char* change;
        std::function<bool()> make;
        const char* user;
    } changes[] = {
        {"saved", [&] { return keychain().setPassword("pw", "h.example", "ann"); }, "ann"},
        {"changed", [&] { return keychain().updatePassword("pw", "h.example", "ann", "h.example", "bob"); }, "bob"},
        {"removed", [&] { return keychain().deletePassword("h.example", std::string("bob")); }, ""},
    };
    // Lives until the end of the test, so all lookups fall within one round. The first one finds
    // nothing, and that result must not stick once ann is saved.
    const LoginRound round;
    EXPECT_EQ(userNow(), "");
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        ASSERT_TRUE(c.make());
        EXPECT_EQ(userNow(), c.user);
    }
}

// The value picks the store in `SetUp` and also becomes the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Stores, KavoKeychainTest, ::testing::Values("fake", "keyring"),
                         [](const auto& info) { return info.param; });

// A keyring that refuses to store: the add fails without losing the login the server had.
TEST(KavoKeychainFailureTest, AFailedAddKeepsTheServersLoginAndLogsTheReasonNeverTheSecret)
{
    // Made directly and not through the parameterised fixture, because the refusal is a switch of
    // the in-memory store.
    FakeSecretStore store;
    KavoKeychain keychain(store);
    ASSERT_TRUE(keychain.setPassword("kept", "a.b.c", "ann"));

    // Qt takes the handler as a plain function pointer, so the lambda can capture nothing and
    // needs a static to write to. It is cleared because a static keeps its content when the test
    // is repeated in one process.
    static std::vector<std::string> logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { logged.push_back(text.toStdString()); });
    // Switched on only after ann is saved, so there is a login to lose.
    store.refuseStore = true;
    KavoKeychain::Error error;
    const bool added = keychain.setPassword("hunter2", "a.b.c", "bob", &error);
    // Put back before the checks, so a failed ASSERT cannot leave this handler installed for later
    // tests.
    qInstallMessageHandler(previous);

    EXPECT_FALSE(added);
    EXPECT_EQ(error.code, 2);
    // A successful save for bob would have replaced ann. A failed one must leave her in place, so
    // the old login may not be lost before the new one is stored.
    EXPECT_EQ(keychain.passwordForService("a.b.c", "ann"), "kept");
    // One failure gives one message, which must carry the reason ("locked") and must not contain
    // the password that was refused.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("locked"), std::string::npos) << logged[0];
    EXPECT_EQ(logged[0].find("hunter2"), std::string::npos) << logged[0];
}

} // namespace
