// The Proxy pane on its own: what it shows of the settings and writes back, the list's switches and pages, the port
// field's range, and where the passwords go (the keyring, never the settings file).
#include "FakeSecretStore.h"

#include "Model/Settings/KavoSettingsSingleton.h"
#include "Platform/UserDefaults.h"
#include "UI/Preferences/PreferencesSeams.h"
#include "UI/Preferences/ProxyFieldsView.h"
#include "UI/Preferences/ProxyListModel.h"
#include "UI/Preferences/ProxyPane.h"
#include "support/TempDir.h"
#include "support/ui/UiFixture.h"

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>

#include <fstream>
#include <iterator>
#include <memory>

namespace {

using Platform::Dictionary;
using Platform::Value;

// The server name the proxy passwords are filed under in the keyring; the account is the settings
// key of the proxy, such as "HTTPProxy".
constexpr const char* kProxyServer = "com.tarvex.Kavo3.proxy";

// A keyring that does not answer lookups while `silent` is set, as one whose service is gone.
class SilentKeyring : public FakeSecretStore {
public:
    // Affects lookups alone. Storing is refused separately through refuseStore, so a test can have
    // a keyring that is quiet at opening and takes passwords at closing.
    bool silent = false;
    std::optional<std::string> find(const std::string& server, const std::string& account) override
    {
        // Throws instead of returning nothing, because nothing means that no password is stored.
        // The pane has to tell the two apart, or it would treat an unanswered lookup as an empty
        // password.
        if (silent)
            throw Platform::SecretStoreError(1, "the keyring did not answer");
        return FakeSecretStore::find(server, account);
    }
};

// Gives each test a settings file of its own in a temporary directory and a keyring in memory, and
// points the process-wide settings at both. Tests then go through open(), edits in the fields and
// close(), and look at the live settings, the file or the keyring.
class ProxyPaneTest : public UiTest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        defaults = std::make_unique<Platform::UserDefaults>(file);
        // Has to come before any setting is written, or the test would write to whatever stores
        // were set before.
        KavoSettingsSingleton::setStores(*defaults, keyring);
    }
    void TearDown() override
    {
        // The pane goes first, while the stores it was opened on are still in place.
        pane.reset();
        // The singleton outlives the test, so it is pointed elsewhere before the defaults it was
        // given are destroyed.
        KavoSettingsSingleton::setStores(Platform::UserDefaults::standardUserDefaults(), keyring);
        defaults.reset();
        UiFixture::TearDown();
    }

    // Opens the pane on the live settings as the window does: a copy.
    ProxyPane& open()
    {
        // A pane that is still open is dropped here without being stored; edits reach the live
        // settings through close() alone.
        pane = std::make_unique<ProxyPane>(seams);
        pane->setupSettings(Dictionary(KavoSettingsSingleton::sharedSettingsDictionary()));
        return *pane;
    }
    // Closes it as the window does: stored into the live settings, saved.
    void close()
    {
        // The pane writes into the live dictionary first and save() then puts that on disk; the
        // other way round the file would miss the edits.
        pane->storeSettings(KavoSettingsSingleton::sharedSettingsDictionary());
        KavoSettingsSingleton::save();
        pane.reset();
    }
    static void setting(const char* key, Value value)
    {
        // Goes through the singleton rather than straight into the dictionary, so a "password"
        // entry in a proxy's block takes the same way to the keyring as in the program.
        KavoSettingsSingleton::setSettingObject(std::move(value), key);
    }
    static const Value& live(const char* key)
    {
        return Platform::lookup(KavoSettingsSingleton::sharedSettingsDictionary(), key);
    }
    std::string fileBytes() const
    {
        // The file is read as raw bytes instead of being parsed, so a password is found under
        // whatever key it might have been written.
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The qualified call skips the override above, so the test can look into the keyring even
    // while it is silent.
    std::optional<std::string> stored(const char* block) { return keyring->FakeSecretStore::find(kProxyServer, block); }

    static void retype(QLineEdit* field, const QString& text)
    {
        // Sends real key events, so the field's input limits and edit handling take part. An empty
        // text types nothing and leaves the field cleared, which is how a password is emptied.
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    TestSupport::TempDir dir{"kavo-proxy-pane"};
    // Built from dir, so it must be declared after it.
    std::filesystem::path file = dir.pathOf("defaults.plist");
    std::unique_ptr<Platform::UserDefaults> defaults;
    // Shared with the settings singleton and kept under its concrete type, so that tests can flip
    // its flags while it is in use.
    std::shared_ptr<SilentKeyring> keyring = std::make_shared<SilentKeyring>();
    PreferencesSeams seams;
    std::unique_ptr<ProxyPane> pane;
};

TEST_F(ProxyPaneTest, ShowsTheStoredProxiesAndStoresThemBackWhole)
{
    setting("EnabledHTTPProxy", true);
    setting("HTTPProxy", Dictionary{{"server", "web.lan"}, {"port", 3128}, {"user", "ann"}});
    setting("EnabledHTTPSProxy", false);
    // The stored forms vary on purpose: a port of 0 held in 16 bits must show as an empty field,
    // and the switch below is the number 1 instead of a boolean.
    setting("HTTPSProxy", Dictionary{{"server", "tls.lan"}, {"port", int16_t(0)}, {"user", ""}});
    setting("EnabledSOCKSProxy", 1);
    setting("SOCKSProxy", Dictionary{{"server", "s.lan"}, {"port", 1080}, {"user", "al"}, {"type", 0}});
    // The uneven separators, a comma here and two spaces there, must survive a round trip as
    // typed.
    setting("NOUseProxyServers", "a.lan, b.lan  c.lan");

    open();
    struct Shown {
        const char* name;
        bool on;
        const char* server;
        const char* port;
        const char* user;
    };
    // The row order is relied on throughout these tests: 0 is HTTP, 1 is HTTPS and 2 is SOCKS.
    const Shown rows[] = {
        {"HTTP", true, "web.lan", "3128", "ann"},
        {"HTTPS", false, "tls.lan", "", ""},
        {"SOCKS", true, "s.lan", "1080", "al"},
    };
    for (int row = 0; row < 3; ++row) {
        const Shown& expected = rows[row];
        SCOPED_TRACE(expected.name);
        const QModelIndex index = pane->proxyListModel()->index(row);
        EXPECT_EQ(index.data().toString(), expected.name);
        EXPECT_EQ(index.data(Qt::CheckStateRole).toInt(), expected.on ? Qt::Checked : Qt::Unchecked);
        const ProxyFieldsView* fields = pane->fieldsAt(row);
        EXPECT_EQ(fields->switchBox()->isChecked(), expected.on);
        EXPECT_EQ(fields->serverField()->text(), expected.server);
        EXPECT_EQ(fields->portField()->text(), expected.port);
        EXPECT_EQ(fields->userField()->text(), expected.user);
    }
    // Type 0 in the settings is SOCKS4; clicking the SOCKS5 button further down stores 1.
    EXPECT_TRUE(pane->fieldsAt(2)->socks4Button()->isChecked());
    EXPECT_EQ(pane->bypassField()->text(), "a.lan, b.lan  c.lan");

    // Untouched, a close writes back what was there (an empty port as 0).
    close();
    EXPECT_EQ(live("EnabledHTTPProxy"), Value(true));
    EXPECT_EQ(live("HTTPProxy"), Value(Dictionary{{"server", "web.lan"}, {"port", 3128}, {"user", "ann"}}));
    EXPECT_EQ(live("EnabledHTTPSProxy"), Value(false));
    EXPECT_EQ(live("HTTPSProxy"), Value(Dictionary{{"server", "tls.lan"}, {"port", 0}, {"user", ""}}));
    // The number 1 set above comes back as a boolean.
    EXPECT_EQ(live("EnabledSOCKSProxy"), Value(true));
    EXPECT_EQ(live("SOCKSProxy"), Value(Dictionary{{"server", "s.lan"}, {"port", 1080}, {"user", "al"}, {"type", 0}}));
    EXPECT_EQ(live("NOUseProxyServers"), Value("a.lan, b.lan  c.lan"));

    // What the user types is what is stored.
    open();
    // Belongs to the pane, so the pointer is good only until close().
    ProxyFieldsView* socks = pane->fieldsAt(2);
    QTest::mouseClick(socks->socks5Button(), Qt::LeftButton);
    retype(socks->serverField(), "socks.example");
    retype(socks->userField(), "bo b");
    retype(pane->bypassField(), "127.0.0.1,x.lan");
    close();
    // The port was not retyped, so 1080 must still be there beside the new values.
    EXPECT_EQ(live("SOCKSProxy"),
              Value(Dictionary{{"server", "socks.example"}, {"port", 1080}, {"user", "bo b"}, {"type", 1}}));
    EXPECT_EQ(live("NOUseProxyServers"), Value("127.0.0.1,x.lan"));
}

TEST_F(ProxyPaneTest, ThePortFieldTakesZeroTo65535AndKeepsThePortWhole)
{
    struct Case {
        const char* typed;
        const char* shown;
        int64_t stored;
    };
    // The limits work key by key: after 6553 another 6 would make 65536, so that key is dropped
    // and 6553 stays. In "8a0-" the letter and the dash are dropped and the digits close up to 80.
    // An empty field is stored as 0.
    const Case cases[] = {
        {"8080", "8080", 8080},
        // Above 32767: a 16-bit port would come back negative.
        {"40000", "40000", 40000},
        {"65535", "65535", 65535},
        // The digit that would go past 65535 is refused.
        {"65536", "6553", 6553},
        {"99999", "9999", 9999},
        {"8a0-", "80", 80},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        open();
        QLineEdit* port = pane->fieldsAt(0)->portField();
        retype(port, c.typed);
        EXPECT_EQ(port->text().toStdString(), c.shown);
        close();
        // Read as 64 bits, so a port squeezed through a signed 16-bit number would show up: 40000
        // would become -25536.
        EXPECT_EQ(live("HTTPProxy")["port"].toInt64(), c.stored);

        // And shown again as stored.
        open();
        EXPECT_EQ(pane->fieldsAt(0)->portField()->text().toStdString(), c.shown);
        // Dropped without storing, as this opening was only for looking.
        pane.reset();
    }
    // A stored port above the field's range is shown and kept as it is, not cut to 16 bits.
    setting("SOCKSProxy", Dictionary{{"server", "s"}, {"port", 70000}, {"user", ""}, {"type", 1}});
    open();
    // The limit applies to typing, not to what the pane fills in itself. Cut to 16 bits, 70000
    // would turn into 4464.
    EXPECT_EQ(pane->fieldsAt(2)->portField()->text(), "70000");
    close();
    EXPECT_EQ(live("SOCKSProxy")["port"].toInt64(), 70000);
}

// Where the check box of a list row is drawn.
QPoint checkBoxOf(QListView* list, int row)
{
    // Asks the style where it puts the box instead of assuming a position. The check-indicator
    // feature must be set, since the style makes room for a box only when the option announces
    // one.
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualRect(list->model()->index(row, 0));
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = list->model()->index(row, 0).data().toString();
    return list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list).center();
}

TEST_F(ProxyPaneTest, TheListsCheckBoxesSwitchTheProxiesAndTheSelectedRowShowsItsFields)
{
    open();
    pane->resize(620, 360);
    // Clicks need a laid-out window, so there is no point in going on if it does not show.
    ASSERT_TRUE(UiTest::showActive(pane.get()));
    QListView* list = pane->proxyList();
    EXPECT_EQ(pane->shownFields(), pane->fieldsAt(0));

    // Each row's check box flips that proxy's switch only, and back.
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, checkBoxOf(list, row));
        // Holds because the second click below switches the proxy off again, so no earlier row is
        // still on when the next one is tried.
        for (int other = 0; other < 3; ++other)
            EXPECT_EQ(pane->fieldsAt(other)->switchBox()->isChecked(), other == row) << other;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, checkBoxOf(list, row));
        EXPECT_FALSE(pane->fieldsAt(row)->switchBox()->isChecked());
    }
    // The page's own switch shows in the list.
    pane->fieldsAt(1)->switchBox()->click();
    EXPECT_EQ(pane->proxyListModel()->index(1).data(Qt::CheckStateRole).toInt(), Qt::Checked);

    // A click on a row's name shows its fields; one below the rows changes nothing.
    const QModelIndex socks = pane->proxyListModel()->index(2);
    // Five pixels in from the right end is clear of the check box, so this click selects the row
    // without switching the proxy.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(socks).topRight() + QPoint(-5, 5));
    EXPECT_EQ(pane->shownFields(), pane->fieldsAt(2));
    const QPoint below = list->visualRect(socks).bottomLeft() + QPoint(20, 20);
    // Guards the next step: if the point still hit a row, the click would not test the empty area.
    ASSERT_FALSE(list->indexAt(below).isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(pane->shownFields(), pane->fieldsAt(2));
    // Still on from the page's own switch, while selecting the SOCKS row has not turned that proxy
    // on.
    EXPECT_TRUE(pane->fieldsAt(1)->switchBox()->isChecked());
    EXPECT_FALSE(pane->fieldsAt(2)->switchBox()->isChecked());

    close();
    EXPECT_EQ(live("EnabledHTTPProxy"), Value(false));
    EXPECT_EQ(live("EnabledHTTPSProxy"), Value(true));
    EXPECT_EQ(live("EnabledSOCKSProxy"), Value(false));
}

TEST_F(ProxyPaneTest, PasswordsComeFromTheKeyringAndOnlyAnEditedOneGoesBackThere)
{
    setting("HTTPProxy", Dictionary{{"server", "web.lan"}, {"port", 3128}, {"user", "ann"}, {"password", "0ld-pw"}});
    setting("SOCKSProxy",
            Dictionary{{"server", "s.lan"}, {"port", 1080}, {"user", "al"}, {"password", "s0cks-pw"}, {"type", 1}});
    // The password has already moved to the keyring when the setting is written, before a pane is
    // opened.
    ASSERT_EQ(stored("HTTPProxy"), "0ld-pw");

    open();
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(pane->fieldsAt(row)->passwordField()->echoMode(), QLineEdit::Password) << row;
    EXPECT_EQ(pane->fieldsAt(0)->passwordField()->text(), "0ld-pw");
    EXPECT_EQ(pane->fieldsAt(1)->passwordField()->text(), "");
    EXPECT_EQ(pane->fieldsAt(2)->passwordField()->text(), "s0cks-pw");

    struct Case {
        const char* what;
        std::function<void(ProxyPane&)> edit;
        std::optional<std::string> http;
        std::optional<std::string> https;
        std::optional<std::string> socks;
    };
    // The cases share one keyring and run in order, so the columns give its whole content after
    // each close: "n3w pw" from the second case is still expected in the third. No value means no
    // entry, which is what emptying the field must lead to, rather than a stored empty password.
    const Case cases[] = {
        {"untouched", [](ProxyPane&) {}, "0ld-pw", std::nullopt, "s0cks-pw"},
        {"HTTP retyped, HTTPS typed",
         [](ProxyPane& p) {
             retype(p.fieldsAt(0)->passwordField(), "n3w pw");
             retype(p.fieldsAt(1)->passwordField(), "tls-pw");
         },
         "n3w pw", "tls-pw", "s0cks-pw"},
        {"SOCKS emptied", [](ProxyPane& p) { retype(p.fieldsAt(2)->passwordField(), ""); }, "n3w pw", "tls-pw",
         std::nullopt},
    };
    // The pane opened above is dropped unstored, so the untouched case begins with a fresh one.
    pane.reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        c.edit(*pane);
        close();
        EXPECT_EQ(stored("HTTPProxy"), c.http);
        EXPECT_EQ(stored("HTTPSProxy"), c.https);
        EXPECT_EQ(stored("SOCKSProxy"), c.socks);
        // The HTTPS block was not set by this test; closing the pane writes it along with the
        // other two.
        for (const char* block : {"HTTPProxy", "HTTPSProxy", "SOCKSProxy"})
            EXPECT_FALSE(live(block).asDictionary()->contains("password")) << block;
        // Passwords that have since been replaced are searched for as well, so a stale copy in the
        // file would be noticed.
        for (const char* secret : {"0ld-pw", "n3w pw", "tls-pw", "s0cks-pw"})
            EXPECT_EQ(fileBytes().find(secret), std::string::npos) << secret;
    }
}

TEST_F(ProxyPaneTest, AKeyringThatDidNotAnswerAtOpeningLeavesTheStoredPasswordsAlone)
{
    setting("HTTPProxy", Dictionary{{"server", "web.lan"}, {"port", 3128}, {"user", "ann"}, {"password", "k33p-me"}});
    setting("SOCKSProxy",
            Dictionary{{"server", "s.lan"}, {"port", 1080}, {"user", "al"}, {"password", "s0cks-pw"}, {"type", 1}});

    keyring->silent = true;
    open();
    // The field is empty although a password is stored, which is exactly the state that must not
    // be taken for a password the user deleted.
    EXPECT_EQ(pane->fieldsAt(0)->passwordField()->text(), "");
    // The keyring is back by the time the window closes; only what the user typed replaces a password.
    keyring->silent = false;
    retype(pane->fieldsAt(2)->passwordField(), "typed-pw");
    // Changes the HTTP block without touching its password, so closing has to store the new server
    // and still leave the keyring entry alone.
    retype(pane->fieldsAt(0)->serverField(), "other.lan");
    close();

    EXPECT_EQ(stored("HTTPProxy"), "k33p-me");
    EXPECT_EQ(stored("SOCKSProxy"), "typed-pw");
    EXPECT_EQ(live("HTTPProxy")["server"], Value("other.lan"));
    EXPECT_EQ(KavoSettingsSingleton::proxyPassword("HTTPProxy"), "k33p-me");
}

TEST_F(ProxyPaneTest, WithoutAKeyringThePaneSaysSoAndThePasswordOutlivesARestartEnciphered)
{
    setting("HTTPProxy", Dictionary{{"server", "web.lan"}, {"port", 3128}, {"user", "ann"}});
    open();
    // isHidden() tells whether the label itself was hidden. The pane is not shown in this test, so
    // isVisible() would be false either way.
    EXPECT_TRUE(pane->fieldsAt(0)->passwordNotice()->isHidden());
    pane.reset();

    // No keyring answers, nor takes a password.
    keyring->silent = true;
    // Both flags are needed for a missing keyring: silent stops lookups, and this one stops
    // storing.
    keyring->refuseStore = true;
    open();
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(pane->fieldsAt(row)->passwordNotice()->isHidden());
        EXPECT_EQ(pane->fieldsAt(row)->passwordNotice()->text(),
                  "No keyring is open: Kavo keeps this password itself, enciphered with its own key.");
    }
    retype(pane->fieldsAt(0)->passwordField(), "typed-0n-no-keyring");
    close();
    // The file may hold the password in enciphered form but not as typed; the steps below show
    // that it can still be recovered from there.
    EXPECT_EQ(fileBytes().find("typed-0n-no-keyring"), std::string::npos);

    // The next run reads the settings file afresh, still without a keyring.
    defaults = std::make_unique<Platform::UserDefaults>(file);
    // The singleton must be handed the new defaults, since the assignment above destroyed the ones
    // it was using.
    KavoSettingsSingleton::setStores(*defaults, keyring);
    EXPECT_EQ(KavoSettingsSingleton::proxyPassword("HTTPProxy"), "typed-0n-no-keyring");
    open();
    EXPECT_EQ(pane->fieldsAt(0)->passwordField()->text(), "typed-0n-no-keyring");
    pane.reset();

    // Once a keyring takes it, Kavo's own copy goes.
    keyring->silent = false;
    keyring->refuseStore = false;
    open();
    retype(pane->fieldsAt(0)->passwordField(), "n0w-in-the-keyring");
    close();
    // The keyring took this password, so the enciphered copy is no longer needed and the last
    // check expects it gone.
    EXPECT_EQ(stored("HTTPProxy"), "n0w-in-the-keyring");
    // With the keyring gone again, nothing of Kavo's own is left to answer.
    keyring->silent = true;
    // An enciphered copy left behind would answer here with the earlier "typed-0n-no-keyring". The
    // failed lookup must also end in an empty string and not in an exception.
    EXPECT_EQ(KavoSettingsSingleton::proxyPassword("HTTPProxy"), "");
}

} // namespace
