#include "Platform/BurstScope.h"
#include "Platform/LibsecretStore.h"
#include "Platform/SecretServiceReach.h"

#include "KeyringSession.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <libsecret/secret.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using Platform::BurstScope;
using Platform::LibsecretStore;
using Platform::SecretStoreError;
using Platform::StoredLogin;
using ::testing::Contains;
using ::testing::Not;

namespace {

class KeyringStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(KeyringSession::shared().running()) << KeyringSession::shared().error();
        // The keyring lives as long as the process: start every test from an empty one.
        for (const StoredLogin& login : store.items())
            store.remove(login.server, std::nullopt);
        ASSERT_TRUE(store.items().empty());
    }

    std::vector<std::string> accountsOf(const std::string& server)
    {
        std::vector<std::string> accounts;
        for (const StoredLogin& login : store.items(server))
            accounts.push_back(login.account);
        std::sort(accounts.begin(), accounts.end());
        return accounts;
    }

    LibsecretStore store;
};

TEST_F(KeyringStoreTest, StoresFindsAndOverwritesOneItemPerServerAndAccount)
{
    store.store("a.b.c", "ann", "https", "first");
    EXPECT_EQ(store.find("a.b.c", "ann"), "first");

    store.store("a.b.c", "ann", "https", "second");
    EXPECT_EQ(store.find("a.b.c", "ann"), "second");

    // Another protocol replaces the item too: the pair never holds two.
    store.store("a.b.c", "ann", "ftp", "third");
    EXPECT_EQ(store.find("a.b.c", "ann"), "third");
    const auto logins = store.items("a.b.c");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].server, "a.b.c");
    EXPECT_EQ(logins[0].account, "ann");
    EXPECT_EQ(logins[0].protocol, "ftp");
    const auto age = std::chrono::system_clock::now() - logins[0].created;
    EXPECT_LT(std::chrono::abs(age), std::chrono::minutes(1));
}

TEST_F(KeyringStoreTest, KeepsAccountsOfOneServerApartAndRemovesThem)
{
    store.store("files.example", "ann", "ftp", "ann-pass");
    store.store("files.example", "bob", "ftp", "bob-pass");
    store.store("other.example", "ann", "http", "other-pass");

    EXPECT_EQ(store.find("files.example", "ann"), "ann-pass");
    EXPECT_EQ(store.find("files.example", "bob"), "bob-pass");
    EXPECT_EQ(accountsOf("files.example"), (std::vector<std::string>{"ann", "bob"}));
    EXPECT_EQ(store.items().size(), 3u);

    EXPECT_TRUE(store.remove("files.example", std::string("ann")));
    EXPECT_EQ(store.find("files.example", "ann"), std::nullopt);
    EXPECT_EQ(store.find("files.example", "bob"), "bob-pass");

    store.store("files.example", "cid", "ftp", "cid-pass");
    EXPECT_TRUE(store.remove("files.example", std::nullopt));
    EXPECT_TRUE(store.items("files.example").empty());
    EXPECT_EQ(store.find("other.example", "ann"), "other-pass");
    EXPECT_FALSE(store.remove("files.example", std::nullopt));
}

TEST_F(KeyringStoreTest, SecretsComeBackByteForByte)
{
    const struct {
        const char* name;
        std::string secret;
    } cases[] = {
        {"empty", ""},
        {"unicode", "pässwörd – 密码 🔑"},
        {"bytes with NUL and invalid UTF-8", std::string("a\0b\xff\xfe", 5)},
        {"long", std::string(4096, 'x') + "end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.store("bytes.example", "ann", "http", c.secret);
        EXPECT_EQ(store.find("bytes.example", "ann"), c.secret);
    }
}

TEST_F(KeyringStoreTest, MissingItemsAreNotFoundRatherThanErrors)
{
    EXPECT_EQ(store.find("none.example", "ann"), std::nullopt);

    store.store("a.b.c", "ann", "http", "secret");
    EXPECT_EQ(store.find("a.b.c", "bob"), std::nullopt);
    EXPECT_EQ(store.find("A.B.C", "ann"), std::nullopt) << "the caller lower-cases hosts, not the store";
    EXPECT_EQ(store.find("a.b", "ann"), std::nullopt);
    EXPECT_FALSE(store.remove("a.b.c", std::string("bob")));
    EXPECT_FALSE(store.update("a.b.c", "bob", "a.b.c", "bob", "http", "x"));
    EXPECT_TRUE(store.items("none.example").empty());
    EXPECT_EQ(store.find("a.b.c", "ann"), "secret");
}

TEST_F(KeyringStoreTest, UpdateMovesTheItemToItsNewProtocolKeepingItsCreation)
{
    store.store("old.example", "ann", "https", "old-pass");
    const StoredLogin before = store.items("old.example").at(0);
    // Creation times count in seconds: let a new item be told apart from a moved one.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));

    ASSERT_TRUE(store.update("old.example", "ann", "new.example", "bea", "ftp", "new-pass"));
    EXPECT_EQ(store.find("old.example", "ann"), std::nullopt);
    EXPECT_EQ(store.find("new.example", "bea"), "new-pass");
    const auto after = store.items("new.example");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].account, "bea");
    EXPECT_EQ(after[0].protocol, "ftp");
    EXPECT_EQ(after[0].created, before.created);
    EXPECT_EQ(store.items().size(), 1u);

    // Only the password changes.
    ASSERT_TRUE(store.update("new.example", "bea", "new.example", "bea", "ftp", "newer-pass"));
    EXPECT_EQ(store.find("new.example", "bea"), "newer-pass");
}

TEST_F(KeyringStoreTest, UpdateOntoAnotherLoginIsRefusedAndLosesNothing)
{
    store.store("a.example", "ann", "http", "ann-pass");
    store.store("b.example", "bob", "ftp", "bob-pass");

    EXPECT_THROW(store.update("a.example", "ann", "b.example", "bob", "http", "lost?"), SecretStoreError);
    EXPECT_EQ(store.find("a.example", "ann"), "ann-pass");
    EXPECT_EQ(store.find("b.example", "bob"), "bob-pass");
    EXPECT_EQ(store.items().size(), 2u);
}

// A keyring that comes up after the program (a login, a daemon started late or started again) serves the next
// call: nothing about it is kept from a call that failed or from the daemon before.
TEST(KeyringReachTest, AKeyringStartedAfterTheStoreWasMadeServesItsNextCall)
{
    KeyringSession& session = KeyringSession::shared();
    ASSERT_TRUE(session.running()) << session.error();
    session.stopKeyring();
    LibsecretStore store;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_THROW(store.items(), SecretStoreError);
        EXPECT_THROW(store.store("late.example", "ann", "https", "pw"), SecretStoreError);
        session.startKeyringAgain();
        store.store("late.example", "ann", "https", "pw" + std::to_string(round));
        EXPECT_EQ(store.find("late.example", "ann"), "pw" + std::to_string(round));
        EXPECT_EQ(store.items("late.example").size(), 1u);
        session.stopKeyring();
    }
    session.startKeyringAgain();
    EXPECT_TRUE(store.remove("late.example", std::nullopt));
}

// A burst of adds searching the logins of many servers without a keyring looks for it once: every later call of
// the burst fails alike, without looking for it again (so a keyring started meanwhile is not seen), and the next burst
// looks again.
TEST(KeyringReachTest, ABurstLooksForAMissingKeyringOnce)
{
    KeyringSession& session = KeyringSession::shared();
    ASSERT_TRUE(session.running()) << session.error();
    LibsecretStore store;
    store.store("burst.example", "ann", "https", "pw");
    session.stopKeyring();
    {
        const BurstScope burst;
        EXPECT_THROW(store.items("one.example"), SecretStoreError);
        session.startKeyringAgain();
        const std::function<void()> calls[] = {
            [&] { store.items("two.example"); },
            [&] { store.find("burst.example", "ann"); },
            [&] { store.store("burst.example", "bob", "https", "pw"); },
            [&] { store.update("burst.example", "ann", "burst.example", "ann", "ftp", "pw"); },
            [&] { store.remove("burst.example", "ann"); },
        };
        for (const auto& call : calls)
            EXPECT_THROW(call(), SecretStoreError);
    }
    const BurstScope next;
    EXPECT_EQ(store.find("burst.example", "ann"), "pw");
    EXPECT_FALSE(store.find("burst.example", "bob"));
    EXPECT_TRUE(store.remove("burst.example", std::nullopt));
}

// The messages sent to the Secret Service while `work` runs, on the session bus connection libsecret shares.
size_t messagesToTheKeyring(const std::function<void()>& work)
{
    static std::atomic<size_t> sent = 0;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    const auto count = [](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) -> GDBusMessage* {
        const char* destination = g_dbus_message_get_destination(message);
        if (!incoming && destination && std::string_view(destination) == "org.freedesktop.secrets")
            ++sent;
        return message;
    };
    const guint filter = g_dbus_connection_add_filter(bus, count, nullptr, nullptr);
    sent = 0;
    work();
    g_dbus_connection_remove_filter(bus, filter);
    g_object_unref(bus);
    return sent;
}

// A burst after one that found the keyring missing looks for it once more, on a new connection, and asks no more
// than that one look needs; a call outside bursts too.
TEST(KeyringReachTest, ALookAfterTheKeyringWasFoundMissingAsksOnce)
{
    KeyringSession& session = KeyringSession::shared();
    ASSERT_TRUE(session.running()) << session.error();
    LibsecretStore store;
    store.store("once.example", "ann", "https", "pw");
    session.stopKeyring();
    {
        const BurstScope burst;
        EXPECT_THROW(store.items("once.example"), SecretStoreError);
    }
    // What one search on a new connection sends.
    const size_t oneLook = messagesToTheKeyring([] {
        Platform::forgetSecretService();
        static const SecretSchema schema = [] {
            SecretSchema made{};
            made.name = "com.tarvex.Kavo3.Probe";
            made.attributes[0] = {"server", SECRET_SCHEMA_ATTRIBUTE_STRING};
            return made;
        }();
        GError* error = nullptr;
        g_free(secret_password_lookup_sync(&schema, nullptr, &error, "server", "once.example", nullptr));
        g_clear_error(&error);
        Platform::forgetSecretService();
    });
    ASSERT_GT(oneLook, 0u);
    const std::function<void()> looks[] = {
        [&] {
            const BurstScope burst;
            EXPECT_THROW(store.find("once.example", "ann"), SecretStoreError);
            EXPECT_THROW(store.items("once.example"), SecretStoreError);
        },
        [&] { EXPECT_THROW(store.find("once.example", "ann"), SecretStoreError); },
    };
    for (size_t i = 0; i < std::size(looks); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(messagesToTheKeyring(looks[i]), oneLook);
    }
    session.startKeyringAgain();
    const BurstScope next;
    EXPECT_EQ(store.find("once.example", "ann"), "pw");
    EXPECT_TRUE(store.remove("once.example", std::nullopt));
}

// The calls sent to the Secret Service's own object while `work` runs (those to the bus and to items left out, as
// they come and go in the background): what a call on an open connection sends, or also what opening it takes.
std::vector<std::string> serviceCallsSent(const std::function<void()>& work)
{
    struct Sent {
        std::mutex lock;
        std::vector<std::string> members;
    } sent;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    const auto note = [](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) -> GDBusMessage* {
        const char* path = g_dbus_message_get_path(message);
        const char* member = g_dbus_message_get_member(message);
        if (!incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL && path &&
            std::string_view(path) == "/org/freedesktop/secrets" && member) {
            auto* into = static_cast<Sent*>(data);
            const std::lock_guard<std::mutex> held(into->lock);
            into->members.emplace_back(member);
        }
        return message;
    };
    const guint filter = g_dbus_connection_add_filter(bus, note, &sent, nullptr);
    work();
    g_dbus_connection_remove_filter(bus, filter);
    g_object_unref(bus);
    const std::lock_guard<std::mutex> held(sent.lock);
    return sent.members;
}

// Opens the connection ahead as the program does at start, and turns the main thread's GLib context, as the event
// loop does, until the service answered.
void openAhead()
{
    bool answered = false;
    Platform::openSecretServiceAhead([&answered] { answered = true; });
    while (!answered)
        g_main_context_iteration(nullptr, TRUE);
}

// The program's first search of the keyring (the new-download dialog's logins) and its first look-up of a secret find
// the connection and its session opened ahead: each sends what it sends on a connection long open. The opening
// unlocks nothing, so no prompt shows that the person did not ask for.
TEST(KeyringReachTest, CallsAfterTheOpeningAheadSendOnlyTheirOwnRequests)
{
    KeyringSession& session = KeyringSession::shared();
    ASSERT_TRUE(session.running()) << session.error();
    LibsecretStore store;
    store.store("ahead.example", "ann", "https", "pw");
    const std::function<void()> calls[] = {
        [&] { EXPECT_EQ(store.items("ahead.example").size(), 1u); },
        [&] { EXPECT_EQ(store.find("ahead.example", "ann"), "pw"); },
    };
    for (size_t i = 0; i < std::size(calls); ++i) {
        SCOPED_TRACE(i);
        store.find("ahead.example", "ann"); // the connection and its session open
        const std::vector<std::string> onAnOpenConnection = serviceCallsSent(calls[i]);
        Platform::forgetSecretService();
        EXPECT_THAT(serviceCallsSent(openAhead), Not(Contains("Unlock")));
        EXPECT_EQ(serviceCallsSent(calls[i]), onAnOpenConnection);
    }
    EXPECT_TRUE(store.remove("ahead.example", std::nullopt));
}

// The calls are served whatever the opening ahead met: a keyring that came up only after it (the program started
// before the person's login), or calls made before its answer came (a link opened with the program).
TEST(KeyringReachTest, CallsAreServedWhateverTheOpeningAheadMet)
{
    KeyringSession& session = KeyringSession::shared();
    ASSERT_TRUE(session.running()) << session.error();
    LibsecretStore store;
    store.store("ahead.example", "ann", "https", "pw");
    const auto served = [&] {
        EXPECT_EQ(store.items("ahead.example").size(), 1u);
        EXPECT_EQ(store.find("ahead.example", "ann"), "pw");
    };
    {
        SCOPED_TRACE("the keyring started after the opening");
        session.stopKeyring();
        Platform::forgetSecretService();
        openAhead();
        session.startKeyringAgain();
        served();
    }
    {
        SCOPED_TRACE("calls before the opening's answer");
        Platform::forgetSecretService();
        bool answered = false;
        Platform::openSecretServiceAhead([&answered] { answered = true; });
        served();
        while (!answered)
            g_main_context_iteration(nullptr, TRUE);
        served();
    }
    EXPECT_TRUE(store.remove("ahead.example", std::nullopt));
}

}  // namespace
