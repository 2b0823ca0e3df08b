// The password manager: opened from the Window menu over the main window, its list of site passwords and web
// logins, the sheets that add, change and remove them, the picker, and the stored logins an address offers.

#include "FakeSecretStore.h"
#include "MainWindowFixture.h"

#include "App/Seams/NewTaskDialogSide.h"
#include "Model/Store/KavoCooker.h"
#include "UI/Controls/FrameAutosave.h"
#include "UI/Controls/Localized.h"
#include "UI/Intake/IntakeCredentials.h"
#include "UI/Intake/KavoKeychainController.h"
#include "UI/Intake/KavoPassChoiseController.h"
#include "UI/Intake/KavoPassMngrWindow.h"
#include "UI/MainWindow/MainMenus.h"
#include "UI/MainWindow/MainWindowCommands.h"

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

#include <deque>

using namespace UiTest;

namespace {

// The longest a test waits for something that happens later; a condition met sooner ends the wait
// at once.
constexpr int kWaitMs = 10000;

// The new-download dialog: open or not, and how often it was asked to show.
class RecordingNewTaskDialog : public NewTaskDialogSide {
public:
    bool isOpenNewTaskWindow() const override { return open; }
    // Only counts the request and leaves open alone, so a test sets that itself.
    void showNewTaskWindow(const std::string&) override { ++shown; }
    bool open = false;
    int shown = 0;
};

// Captures answered from a script; each run records the entry it was given.
class ScriptedCapture : public WebLoginWindow {
public:
    // The entry is noted before the script is looked at, so a run with no answer left is recorded
    // too. Such a run ends like one without a login, with nullopt.
    std::optional<CapturedLogin> run(QWidget*, const std::optional<Platform::Dictionary>& entry) override
    {
        entries.push_back(entry);
        if (script.empty())
            return std::nullopt;
        std::optional<CapturedLogin> next = script.front();
        script.pop_front();
        return next;
    }
    std::deque<std::optional<CapturedLogin>> script;
    std::vector<std::optional<Platform::Dictionary>> entries;
};

// Puts a real credentials object on top of a fake keyring, a scripted capture and a recording
// dialog, and hands it to the app under test. Tests act through the menu and the widgets, then
// look at the fakes and the task store.
class PasswordManagerTest : public MainWindowTests::MainWindowFixture {
protected:
    PasswordManagerTest()
    {
        IntakeCredentials::Seams seams;
        seams.keyring = secrets;
        // Asked for at each use, because the main window doesn't exist yet when the fixture is
        // built.
        seams.mainWindow = [this]() -> KavoCustomWindow* { return window(); };
        seams.capture = capture;
        credentials = std::make_shared<IntakeCredentials>(std::move(seams));
        // The manager's closing and its add events reach the app as signals; the first is passed
        // to the fixture, the second is kept for the tests to compare.
        QObject::connect(credentials.get(), &IntakeCredentials::closePasswordManagerWindow,
                         [this] { closePasswordManagerWindow(); });
        QObject::connect(credentials.get(), &IntakeCredentials::sendAddPassEvent,
                         [this](int64_t manual, int64_t count, int64_t type) {
                             events.push_back({manual, count, type});
                         });
        // Set in the constructor, so both are in place before any test launches the app.
        dialogs.credentials = credentials.get();
        dialogs.newTask = newTask.get();
    }
    // The app quits here, while the credentials and the fakes it works with are still alive; the
    // members go only after this body.
    ~PasswordManagerTest() override { quit(); }

    QAction* menuItem() const { return controller->commands()->menus().item(QStringLiteral("mmiPassMngr")); }

    // Launches and opens the manager from the menu.
    KavoKeychainController& open()
    {
        // Tests that first store logins have launched already and keep that app; the others are
        // launched here.
        if (!app)
            launchWithWindow();
        menuItem()->trigger();
        KavoPassMngrWindow* manager = credentials->passwordManager();
        EXPECT_TRUE(manager);
        return *manager->keyChainController();
    }

    KavoCooker& cooker()
    {
        // Handed over at each call, so the cooker works on the store of the launched app. Call it
        // only after the launch.
        _cooker.setContext(storeContext());
        return _cooker;
    }
    // A web login as the capture would store it.
    std::string addWebLogin(const std::string& cookie, const std::string& server)
    {
        // Saved at once, so a list opened later has it. The uid returned is what the tests use to
        // find the record again.
        KavoCookie::Ptr record = cooker().addCookieValue(cookie, server);
        EXPECT_TRUE(cooker().save());
        return record->uid().value_or("");
    }

    int rowOf(KavoKeychainController& list, const QString& host)
    {
        for (int row = 0; row < list.pwdTable()->rowCount(); ++row)
            if (list.pwdTable()->item(row, 0)->text() == host)
                return row;
        return -1;
    }
    void selectRow(KavoKeychainController& list, int row) { list.pwdTable()->selectRow(row); }

    // Add, then the site-password kind: the add sheet open.
    void beginAddingSitePassword(KavoKeychainController& list)
    {
        // The choice is there as soon as the button is clicked, but the sheet after it has to be
        // waited for.
        list.addBtn()->click();
        ASSERT_TRUE(list.choiseContr());
        ASSERT_TRUE(list.choiseContr()->isVisible());
        list.choiseContr()->btnAddHttpAuth()->click();
        ASSERT_TRUE(waitUntil([&] { return list.editAccountWindow()->isVisible(); }, kWaitMs));
    }
    void fill(KavoKeychainController& list, const QString& host, const QString& user, const QString& password)
    {
        list.txtHost()->setText(host);
        list.txtUserName()->setText(user);
        list.txtPass()->setText(password);
    }
    // Holds every alert since the test began, so later checks in a test see the earlier ones as
    // well.
    std::vector<QString> alertMessages() const
    {
        std::vector<QString> messages;
        for (const auto& shown : alerts.shown)
            messages.push_back(shown.request.messageText);
        return messages;
    }

    // The tests expect type 0 for a site password and 1 for a web login. The defaulted comparison
    // lets whole lists of events be compared.
    struct Event {
        int64_t manual, count, type;
        bool operator==(const Event&) const = default;
    };
    // Shared with the credentials object, so a test can change a fake's behaviour or read it while
    // the app uses it.
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    std::shared_ptr<ScriptedCapture> capture = std::make_shared<ScriptedCapture>();
    std::shared_ptr<RecordingNewTaskDialog> newTask = std::make_shared<RecordingNewTaskDialog>();
    std::shared_ptr<IntakeCredentials> credentials;
    std::vector<Event> events;

private:
    KavoCooker _cooker;
};

TEST_F(PasswordManagerTest, TheMenuOpensOneWindowOverTheMainWindowAndItsCloseHandsItBack)
{
    launchWithWindow();
    ASSERT_TRUE(menuItem()->isEnabled());
    // Qt sends this just before a menu opens; sent by hand, it shows that the item stays enabled
    // when the menu is about to appear.
    emit controller->commands()->menus().windowMenu().aboutToShow();
    ASSERT_TRUE(menuItem()->isEnabled());

    open();
    // Turns null when the window is destroyed, which a plain pointer could not tell.
    QPointer<KavoPassMngrWindow> manager = credentials->passwordManager();
    ASSERT_TRUE(manager);
    EXPECT_TRUE(manager->isVisible());
    EXPECT_EQ(manager->windowTitle(), Localized::text("remstr3"));
    EXPECT_EQ(window()->modalWnd(), manager);
    EXPECT_EQ(manager->mainWnd(), window());
    EXPECT_TRUE(credentials->isPasswordManagerOpen());
    // Held back while it is the main window's modal child: no second window.
    menuItem()->trigger();
    EXPECT_EQ(credentials->passwordManager(), manager);

    // Hidden on purpose, so its being visible after the close shows that closing the manager
    // brought it back.
    window()->hide();
    manager->move(40, 50);
    manager->close();
    EXPECT_EQ(window()->modalWnd(), nullptr);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_FALSE(credentials->isPasswordManagerOpen());
    // The credentials let go of the window at once, while the object itself may be destroyed a
    // little later, hence the wait below.
    EXPECT_EQ(credentials->passwordManager(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return manager.isNull(); }, kWaitMs));

    // A new window, at the frame the last one was closed with.
    open();
    ASSERT_TRUE(credentials->passwordManager());
    EXPECT_EQ(credentials->passwordManager()->pos(), QPoint(40, 50));
}

TEST_F(PasswordManagerTest, ItAndTheNewTaskDialogHoldEachOtherBack)
{
    launchWithWindow();
    // First the open dialog holds the manager back, then the open manager holds the dialog back,
    // and closing it lets the next request through.
    newTask->open = true;
    menuItem()->trigger();
    EXPECT_EQ(credentials->passwordManager(), nullptr);

    newTask->open = false;
    open();
    showNewTask();
    EXPECT_EQ(newTask->shown, 0);

    credentials->passwordManager()->close();
    showNewTask();
    EXPECT_EQ(newTask->shown, 1);
}

TEST_F(PasswordManagerTest, TheListShowsBothKindsOldestFirstAndButtonsFollowTheSelection)
{
    launchWithWindow();
    // Stored with capitals and a trailing slash; the list shows it in lower case without the
    // slash. It is stored before the web login and so must be row 0.
    ASSERT_TRUE(KavoKeychain(*secrets).setPassword("pw", "https://Files.Example/", "ann"));
    addWebLogin("sid=1", "https://shop.example/login");
    KavoKeychainController& list = open();

    ASSERT_EQ(list.pwdTable()->rowCount(), 2);
    EXPECT_EQ(list.pwdTable()->item(0, 0)->text(), "https://files.example");
    EXPECT_EQ(list.pwdTable()->item(0, 1)->text(), "ann");
    EXPECT_FALSE(list.pwdTable()->item(0, 2)->text().isEmpty());
    EXPECT_EQ(list.pwdTable()->item(1, 0)->text(), "shop.example");
    EXPECT_EQ(list.pwdTable()->item(1, 1)->text(), Localized::text("strWebSitePass"));
    EXPECT_EQ(list.pwdTable()->horizontalHeaderItem(2)->text(), Localized::text("prefLblHeaderCreationDate"));
    // Nothing is selected yet, so there is nothing to edit or delete. Done is hidden, since it
    // belongs to the picker.
    EXPECT_FALSE(list.editBtn()->isEnabled());
    EXPECT_FALSE(list.delBtn()->isEnabled());
    EXPECT_FALSE(list.btnDone()->isVisible());
    EXPECT_FALSE(list.pwdTable()->item(0, 0)->flags() & Qt::ItemIsEditable);

    // A double click below the last row changes nothing.
    QWidget* viewport = list.pwdTable()->viewport();
    // Three pixels above the viewport's bottom edge, well below the two rows. Neither the sheet
    // nor a capture may start from there.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(10, viewport->height() - 3));
    EXPECT_FALSE(list.editAccountWindow()->isVisible());
    EXPECT_TRUE(capture->entries.empty());

    selectRow(list, 0);
    EXPECT_TRUE(list.editBtn()->isEnabled());
    EXPECT_TRUE(list.delBtn()->isEnabled());
}

TEST_F(PasswordManagerTest, AddingASitePasswordRefusesAUserTheServerHasAndReplacesAnother)
{
    KavoKeychainController& list = open();
    beginAddingSitePassword(list);
    EXPECT_FALSE(list.choiseContr());

    // OK only with all three fields.
    const struct {
        // The first four rows each leave at least one field empty; the last fills all three and is
        // what OK then stores.
        const char *host, *user, *password;
        bool ok;
    } fields[] = {{"X.Y.Z", "", "", false},
                  {"X.Y.Z", "ann", "", false},
                  {"", "ann", "pw", false},
                  {"X.Y.Z", "", "pw", false},
                  {"X.Y.Z", "ann", "pw", true}};
    for (const auto& f : fields) {
        SCOPED_TRACE(std::string(f.host) + "/" + f.user + "/" + f.password);
        fill(list, f.host, f.user, f.password);
        EXPECT_EQ(list.okBtn()->isEnabled(), f.ok);
    }
    list.okBtn()->click();
    EXPECT_FALSE(list.editAccountWindow()->isVisible());
    // The host is kept in lower case, and with no scheme typed the login counts as http.
    EXPECT_EQ(secrets->find("x.y.z", "ann"), "pw");
    EXPECT_EQ(secrets->items_.at({"x.y.z", "ann"}).protocol, "http");
    ASSERT_EQ(list.pwdTable()->rowCount(), 1);
    EXPECT_EQ(events, (std::vector<Event>{{1, 1, 0}}));

    // The same user for the server in capitals: the exists alert, the sheet stays.
    beginAddingSitePassword(list);
    fill(list, "X.Y.Z", "ann", "other");
    list.okBtn()->click();
    // The capitals don't make it another server. The refusal must also leave the stored password
    // as it was, not "other".
    EXPECT_EQ(alertMessages(), std::vector<QString>{Localized::text("msgPasswordExist")});
    EXPECT_TRUE(list.editAccountWindow()->isVisible());
    EXPECT_EQ(secrets->find("x.y.z", "ann"), "pw");

    // Another user replaces the stored login.
    fill(list, "X.Y.Z", "bob", "other");
    list.okBtn()->click();
    EXPECT_FALSE(list.editAccountWindow()->isVisible());
    // A different user takes the old one's place, so the server still has one login and ann's is
    // gone.
    EXPECT_EQ(secrets->items_.size(), 1u);
    EXPECT_EQ(secrets->find("x.y.z", "bob"), "other");
    EXPECT_EQ(list.pwdTable()->item(0, 1)->text(), "bob");
}

// What the sheet was given is kept for its protocol family and port, and the list shows them where they are not
// the web's defaults: a download elsewhere on the host is not offered the login.
TEST_F(PasswordManagerTest, ALoginTypedInTheSheetIsKeptForItsFamilyAndPortAndListedSo)
{
    KavoKeychainController& list = open();
    // Without a scheme the login is http. A default http port is not kept, while https and ftp are
    // stored with theirs, 443 and 21, and shown without it. Path, query and a user name in the
    // address are dropped. The download is http on port 8080, so only the second and third rows
    // are offered; the last has the same server key but belongs to ftp.
    const struct {
        const char* typed;
        const char* server;
        const char* protocol;
        const char* shown;
        bool offered; // to http://example.com:8080/files/a.zip
    } cases[] = {
        {"example.com/login", "example.com", "http", "example.com", false},
        {"Example.com:8080", "example.com:8080", "http", "example.com:8080", true},
        {"http://example.com:8080/", "example.com:8080", "http", "example.com:8080", true},
        {"https://Example.com:8443/a/b?c=1", "example.com:8443", "https", "https://example.com:8443", false},
        {"https://example.com", "example.com:443", "https", "https://example.com", false},
        {"ftp://ann@example.com/pub/", "example.com:21", "ftp", "ftp://example.com", false},
        {"ftp://example.com:8080", "example.com:8080", "ftp", "ftp://example.com:8080", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each row starts with an empty keyring, so the one item counted below is the row's own.
        for (const Platform::StoredLogin& login : secrets->items(std::nullopt))
            secrets->remove(login.server, login.account);
        beginAddingSitePassword(list);
        fill(list, c.typed, "ann", "pw");
        list.okBtn()->click();
        EXPECT_FALSE(list.editAccountWindow()->isVisible());
        EXPECT_EQ(secrets->find(c.server, "ann"), "pw");
        ASSERT_EQ(secrets->items_.size(), 1u);
        EXPECT_EQ(secrets->items_.begin()->second.protocol, c.protocol);
        ASSERT_EQ(list.pwdTable()->rowCount(), 1);
        EXPECT_EQ(list.pwdTable()->item(0, 0)->text(), c.shown);

        // Gives a dictionary under this key only if the login fits the address's family and port
        // as well as its host.
        const Platform::Dictionary found = credentials->getAvailableAuth("http://example.com:8080/files/a.zip");
        EXPECT_EQ(Platform::lookup(found, "StoredPassAuth").isDictionary(), c.offered);

        // Changed with what the sheet shows, the login stays where it was.
        selectRow(list, 0);
        list.editBtn()->click();
        ASSERT_TRUE(list.editAccountWindow()->isVisible());
        EXPECT_EQ(list.txtHost()->text(), c.shown);
        list.txtPass()->setText("pw2");
        list.okBtn()->click();
        // Saving a login onto its own place must not count as one that already exists.
        EXPECT_TRUE(alerts.shown.empty());
        EXPECT_EQ(secrets->find(c.server, "ann"), "pw2");
        EXPECT_EQ(secrets->items_.at({c.server, "ann"}).protocol, c.protocol);
    }
}

TEST_F(PasswordManagerTest, AKeyringThatCannotBeReachedIsSaidInTheListAndWhenAddingFails)
{
    launchWithWindow();
    // Lies in the app's own store and not in the keyring, which is why it can be listed when the
    // keyring can't.
    addWebLogin("sid=1", "https://shop.example/login");
    // Set before the manager opens, so that its first listing already meets the failure.
    secrets->unreachable = true;
    KavoKeychainController& list = open();
    ASSERT_TRUE(list.isVisible());
    EXPECT_TRUE(list.keyringNotice()->isVisible());
    EXPECT_EQ(list.keyringNotice()->text(), Localized::text("msgKeyringUnreachable"));
    // The web logins Kavo keeps itself are still listed.
    EXPECT_EQ(list.pwdTable()->rowCount(), 1);

    beginAddingSitePassword(list);
    fill(list, "files.example", "ann", "typed-pw");
    list.okBtn()->click();
    // The reason is named here; a keyring that answers but refuses gets msgPasswordNotSaved
    // instead, as the next test shows.
    EXPECT_EQ(alertMessages(), std::vector<QString>{Localized::text("msgKeyringUnreachable")});
    ASSERT_FALSE(alerts.shown.empty());
    EXPECT_EQ(alerts.shown.back().request.informativeText, Localized::text("infoKeyringUnreachable"));

    // Once it is back, the notice goes with the next listing.
    secrets->unreachable = false;
    // The notice is settled by a listing, so the keyring's return shows only after one.
    list.reloadData();
    EXPECT_FALSE(list.keyringNotice()->isVisible());
}

TEST_F(PasswordManagerTest, AFailedAddOrChangeIsToldAndWhatWasStoredStays)
{
    launchWithWindow();
    ASSERT_TRUE(KavoKeychain(*secrets).setPassword("kept", "a.b.c", "ann"));
    KavoKeychainController& list = open();

    // Adding bob would replace ann on this server. Since storing fails, ann's login must still be
    // there afterwards, and no add event may be sent.
    secrets->refuseStore = true;
    beginAddingSitePassword(list);
    fill(list, "a.b.c", "bob", "lost");
    list.okBtn()->click();
    EXPECT_EQ(alertMessages(), std::vector<QString>{Localized::text("msgPasswordNotSaved")});
    EXPECT_EQ(secrets->find("a.b.c", "ann"), "kept");
    EXPECT_TRUE(events.empty());

    // Changing only the password goes through the keyring's update, so that is refused as well.
    secrets->refuseUpdate = true;
    selectRow(list, 0);
    list.editBtn()->click();
    ASSERT_TRUE(list.editAccountWindow()->isVisible());
    list.txtPass()->setText("changed");
    list.okBtn()->click();
    // One alert from the failed add and one from the failed change.
    EXPECT_EQ(alertMessages().size(), 2u);
    EXPECT_EQ(secrets->find("a.b.c", "ann"), "kept");
}

TEST_F(PasswordManagerTest, EditingASitePasswordTakesTheClickedRowAndRefusesAnotherLoginsPlace)
{
    launchWithWindow();
    ASSERT_TRUE(KavoKeychain(*secrets).setPassword("one", "https://a.b.c", "ann"));
    ASSERT_TRUE(KavoKeychain(*secrets).setPassword("two", "d.e.f", "bob"));
    KavoKeychainController& list = open();
    ASSERT_EQ(list.pwdTable()->rowCount(), 2);

    // The row double-clicked wins over the row selected.
    selectRow(list, rowOf(list, "https://a.b.c"));
    // Looked up by host, so the test doesn't depend on the order of the two rows.
    const int other = rowOf(list, "d.e.f");
    const QPoint otherRow = list.pwdTable()->visualItemRect(list.pwdTable()->item(other, 0)).center();
    // A click and then the double click on the same row, while the other row had been selected
    // before. The sheet must open with d.e.f's login.
    QTest::mouseClick(list.pwdTable()->viewport(), Qt::LeftButton, {}, otherRow);
    QTest::mouseDClick(list.pwdTable()->viewport(), Qt::LeftButton, {}, otherRow);
    ASSERT_TRUE(list.editAccountWindow()->isVisible());
    EXPECT_EQ(list.txtHost()->text(), "d.e.f");
    EXPECT_EQ(list.txtUserName()->text(), "bob");
    EXPECT_EQ(list.txtPass()->text(), "two");
    EXPECT_TRUE(list.okBtn()->isEnabled());

    // Onto the login https://a.b.c already holds: the exists alert, nothing changes.
    fill(list, "HTTPS://A.B.C", "ann", "three");
    list.okBtn()->click();
    EXPECT_EQ(alertMessages(), std::vector<QString>{Localized::text("msgPasswordExist")});
    EXPECT_TRUE(list.editAccountWindow()->isVisible());
    EXPECT_EQ(secrets->find("d.e.f", "bob"), "two");

    // Its own server and user name with a new password; then to a new server with another scheme, whose family
    // it now serves.
    fill(list, "d.e.f", "bob", "three");
    list.okBtn()->click();
    EXPECT_FALSE(list.editAccountWindow()->isVisible());
    EXPECT_EQ(secrets->find("d.e.f", "bob"), "three");

    selectRow(list, rowOf(list, "https://a.b.c"));
    list.editBtn()->click();
    // Server, scheme and user all change at once. The login moves to g.h:21 under ftp, and nothing
    // may stay behind at a.b.c:443.
    fill(list, "ftp://G.H/", "carl", "four");
    list.okBtn()->click();
    EXPECT_EQ(secrets->find("g.h:21", "carl"), "four");
    EXPECT_EQ(secrets->items_.at({"g.h:21", "carl"}).protocol, "ftp");
    EXPECT_FALSE(secrets->find("a.b.c:443", "ann"));
    EXPECT_NE(rowOf(list, "ftp://g.h"), -1);
}

TEST_F(PasswordManagerTest, RemovingAsksFirstAndDeletesTheLoginOfEitherKind)
{
    launchWithWindow();
    ASSERT_TRUE(KavoKeychain(*secrets).setPassword("pw", "a.b.c", "ann"));
    const std::string uid = addWebLogin("sid=1", "https://shop.example/login");
    KavoKeychainController& list = open();

    for (const QString host : {"a.b.c", "shop.example"}) {
        SCOPED_TRACE(host.toStdString());
        selectRow(list, rowOf(list, host));
        // The second button declines, so both rows must remain after each round.
        alerts.script.push_back({AlertAnswer::secondButton});
        list.delBtn()->click();
        EXPECT_EQ(list.pwdTable()->rowCount(), 2);
        ASSERT_FALSE(alerts.shown.empty());
        // The question about a web login names the full address it was captured for, while the
        // list shows only its host.
        const QString server = host == "a.b.c" ? host : QStringLiteral("https://shop.example/login");
        EXPECT_TRUE(alerts.shown.back().request.messageText.contains(server));
    }
    EXPECT_TRUE(secrets->find("a.b.c", "ann"));
    EXPECT_TRUE(cooker().getCookieByUid(uid));

    // No answer is scripted now, and the alert's standing answer lets the removal go ahead.
    selectRow(list, rowOf(list, "a.b.c"));
    list.delBtn()->click();
    EXPECT_FALSE(secrets->find("a.b.c", "ann"));
    selectRow(list, rowOf(list, "shop.example"));
    list.delBtn()->click();
    EXPECT_FALSE(cooker().getCookieByUid(uid));
    EXPECT_EQ(list.pwdTable()->rowCount(), 0);
}

TEST_F(PasswordManagerTest, WebLoginsStoreOnlyWhatWasCapturedAndAVanishedOneStoresNothing)
{
    // A fixed time in whole milliseconds, so the date read back from the record can be compared
    // for equality.
    const Platform::Date expiry = Platform::Date(std::chrono::milliseconds(1'900'000'000'000));
    // The first capture ends with an address but no cookie, which counts as nothing captured; the
    // second brings both a cookie and an expiry.
    capture->script = {CapturedLogin{"", "https://shop.example/", std::nullopt},
                       CapturedLogin{"sid=1; lang=en", "https://shop.example/", expiry}};
    KavoKeychainController& list = open();
    // Waits for the choice to go away, so a following call finds a fresh one.
    const auto addWeb = [&] {
        list.addBtn()->click();
        ASSERT_TRUE(list.choiseContr());
        list.choiseContr()->btnAddWebAuth()->click();
        ASSERT_TRUE(waitUntil([&] { return !list.choiseContr(); }, kWaitMs));
    };

    // Nothing captured: told, nothing stored.
    addWeb();
    EXPECT_EQ(alertMessages(), std::vector<QString>{Localized::text("msgNothingCaptured")});
    EXPECT_TRUE(cooker().allCookies().empty());
    EXPECT_TRUE(events.empty());

    addWeb();
    ASSERT_EQ(cooker().allCookies().size(), 1u);
    // Kept for the rest of the test: a change has to write into this same record, not make a
    // second one.
    KavoCookie::Ptr record = cooker().allCookies().front();
    EXPECT_EQ(record->cookieValue(), "sid=1; lang=en");
    EXPECT_EQ(record->expdat(), expiry);
    // Just one event for two attempts, as the empty capture sent none.
    EXPECT_EQ(events, (std::vector<Event>{{1, 1, 1}}));
    ASSERT_EQ(list.pwdTable()->rowCount(), 1);
    // Adding starts a capture without an entry; only changing hands one over.
    EXPECT_EQ(capture->entries, (std::vector<std::optional<Platform::Dictionary>>{std::nullopt, std::nullopt}));

    // Changing it: the capture starts from the entry; nothing captured keeps the record as it was.
    capture->script = {CapturedLogin{"", "https://shop.example/", std::nullopt},
                       CapturedLogin{"sid=2", "https://shop.example/account", std::nullopt}};
    selectRow(list, 0);
    list.editBtn()->click();
    // The empty capture changed nothing, though it did receive the entry with this record's uid.
    EXPECT_EQ(record->cookieValue(), "sid=1; lang=en");
    ASSERT_TRUE(capture->entries.back());
    EXPECT_EQ(Platform::lookup(*capture->entries.back(), "uid").toString(), record->uid());
    selectRow(list, 0);
    list.editBtn()->click();
    EXPECT_EQ(record->cookieValue(), "sid=2");
    EXPECT_EQ(record->srvr(), "https://shop.example/account");
    // The second capture carries no expiry, so the old one must be cleared and not kept beside the
    // new cookie.
    EXPECT_EQ(record->expdat(), std::nullopt);
    EXPECT_EQ(cooker().allCookies().size(), 1u);

    // Removed behind the list's back: an empty capture, and Save stores nothing.
    cooker().removeCookieWithUid(*record->uid());
    capture->script = {CapturedLogin{"sid=3", "https://shop.example/", std::nullopt}};
    selectRow(list, 0);
    list.editBtn()->click();
    EXPECT_EQ(capture->entries.back(), std::nullopt);
    EXPECT_TRUE(cooker().allCookies().empty());
    EXPECT_EQ(list.pwdTable()->rowCount(), 0);
}

TEST_F(PasswordManagerTest, ThePickerHandsBackTheChosenEntryAndKeepsNoFrame)
{
    launchWithWindow();
    ASSERT_TRUE(KavoKeychain(*secrets).setPassword("pw", "a.b.c", "ann"));
    addWebLogin("sid=1", "https://shop.example/login");
    // The picker gets the addresses of this keychain and capture, so both are declared before it
    // and outlive it.
    KavoKeychain keychain(*secrets);
    ScriptedCapture none;
    KavoPassMngrWindow picker({&keychain, &none, {}});
    KavoKeychainController& list = *picker.keyChainController();
    std::vector<Platform::Dictionary> picked;
    // The selection is read without a check, which holds because Done is enabled only while a row
    // is selected.
    list.setCompleteAction([&](KavoKeychainController& chooser) { picked.push_back(*chooser.getSelectedCookie()); });
    list.setCooker(&cooker());

    for (const QString host : {"a.b.c", "shop.example"}) {
        SCOPED_TRACE(host.toStdString());
        // Called again for each round: it puts the picker back to no selection, so Done is
        // disabled until a row is chosen.
        list.initForSelect();
        picker.show();
        EXPECT_TRUE(list.btnDone()->isVisible());
        EXPECT_FALSE(list.btnDone()->isEnabled());
        selectRow(list, rowOf(list, host));
        ASSERT_TRUE(list.btnDone()->isEnabled());
        list.btnDone()->click();
        EXPECT_FALSE(picker.isVisible());
    }
    ASSERT_EQ(picked.size(), 2u);
    // An entry from the keyring carries the password and account, one from the store the cookie.
    EXPECT_EQ(Platform::lookup(picked[0], "pass").toString(), "pw");
    EXPECT_EQ(Platform::lookup(picked[0], "acct").toString(), "ann");
    EXPECT_EQ(Platform::lookup(picked[1], "cookie").toString(), "sid=1");
    QWidget probe;
    // Nothing to restore means the picker saved no frame, though it was shown and closed twice.
    // The manager opened from the menu does save one, so it must not be opened in this test.
    EXPECT_FALSE(FrameAutosave::restoreFrame(&probe, FrameAutosave::KavoPassMngrWindow));
}

TEST_F(PasswordManagerTest, CancelClosesTheChoiceThenTheSheetThenTheWindow)
{
    KavoKeychainController& list = open();
    KavoPassMngrWindow* manager = credentials->passwordManager();

    list.addBtn()->click();
    ASSERT_TRUE(list.choiseContr());
    // Every Escape goes to the manager's window, whichever part is open, and must close just the
    // innermost one.
    QTest::keyClick(manager, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !list.choiseContr(); }, kWaitMs));
    EXPECT_FALSE(list.editAccountWindow()->isVisible());
    EXPECT_TRUE(manager->isVisible());

    beginAddingSitePassword(list);
    fill(list, "a.b.c", "ann", "pw");
    QTest::keyClick(manager, Qt::Key_Escape);
    EXPECT_FALSE(list.editAccountWindow()->isVisible());
    EXPECT_TRUE(manager->isVisible());
    // Leaving the sheet drops what was typed; only OK stores it.
    EXPECT_TRUE(secrets->items_.empty());

    QTest::keyClick(manager, Qt::Key_Escape);
    // With neither the choice nor the sheet open, Escape closes the manager itself, and the main
    // window has no modal child any more.
    EXPECT_EQ(credentials->passwordManager(), nullptr);
    EXPECT_EQ(window()->modalWnd(), nullptr);
}

TEST_F(PasswordManagerTest, AnAddressOffersTheHostsSitePasswordAndWebLogin)
{
    launchWithWindow();
    // Stored without a scheme, the login is still offered to the https address below. The capitals
    // in the host and the blank in the path don't matter either.
    ASSERT_TRUE(KavoKeychain(*secrets).setPassword("pw", "files.example", "ann"));
    const std::string uid = addWebLogin("sid=1", "https://files.example/login");

    const Platform::Dictionary both = credentials->getAvailableAuth("https://FILES.example/a file.zip");
    const Platform::Dictionary* password = Platform::lookup(both, "StoredPassAuth").asDictionary();
    ASSERT_TRUE(password);
    EXPECT_EQ(Platform::lookup(*password, "acct").toString(), "ann");
    EXPECT_EQ(Platform::lookup(*password, "pass").toString(), "pw");
    const Platform::Dictionary* cookie = Platform::lookup(both, "StoredCookieAuth").asDictionary();
    ASSERT_TRUE(cookie);
    // The entry carries the stored record's uid next to its cookie, so it can be traced back to
    // that record.
    EXPECT_EQ(Platform::lookup(*cookie, "uid").toString(), uid);
    EXPECT_EQ(Platform::lookup(*cookie, "cookie").toString(), "sid=1");

    // An unknown host, text that is no address and an empty string all give an empty dictionary,
    // without even an empty entry for either kind.
    for (const char* url : {"https://other.example/x", "not an address", ""}) {
        SCOPED_TRACE(url);
        EXPECT_TRUE(credentials->getAvailableAuth(url).empty());
    }
}

} // namespace
