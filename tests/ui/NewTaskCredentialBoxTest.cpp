// The dialog's stored credentials on their own: the lookup by address, an edited task's, the table's rows and
// the keys the hand-off takes, and the picker modal to the dialog.
#include "UI/Intake/NewTaskCredentialBox.h"
#include "App/Seams/CredentialSide.h"
#include "Model/Records/RVUrl.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "UI/Controls/KavoCustomWindow.h"
#include "UI/Intake/KavoPassMngrWindow.h"

#include "support/TaskStoreFile.h"
#include "support/TempDir.h"
#include "support/ui/UiFixture.h"
#include "ui/FakeSecretStore.h"

#include <QtCore/QPointer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QTableView>

namespace {

using Platform::Dictionary;
using Platform::Value;

// One host offers a keyring login and a captured web login.
class OneHost : public CredentialSide {
public:
    Dictionary getAvailableAuth(const std::string& url) override
    {
        // The match is a plain substring test, so any address containing that host text gets both
        // entries. Other addresses get an empty dictionary, which is how the tests below get a
        // lookup that finds nothing.
        if (url.find("login.example") == std::string::npos)
            return {};
        // The entries are keyed by kind. The hand-off test expects acct to come out as userName
        // and uid as uidCookie, and the lookup test expects one table row for each entry.
        return {{"StoredPassAuth", Dictionary{{"srvr", "login.example"}, {"acct", "ann"}, {"pass", "pw1"}}},
                {"StoredCookieAuth", Dictionary{{"uid", "c1"}, {"host", "login.example"}, {"cookie", "sid=9"}}}};
    }
};

// Members are built in order of declaration and destroyed in reverse. The box is given the window,
// so the window must be declared before it and then also outlives it.
class NewTaskCredentialBoxTest : public UiTest::UiFixture {
protected:
    NewTaskCredentialBox::Seams seams(bool withKeyring)
    {
        // Without a keyring the member is left as the Seams type sets it up. With one, a new store
        // is made on each call, so two boxes built in one test share no logins.
        NewTaskCredentialBox::Seams seams;
        if (withKeyring)
            seams.keyring = std::make_shared<FakeSecretStore>();
        seams.credentials = std::make_shared<OneHost>();
        return seams;
    }

    // The keys an add hand-off takes from the box now.
    static Dictionary addKeysOf(const NewTaskCredentialBox& box)
    {
        Dictionary params;
        if (const auto keys = box.addKeys())
            keys(params);
        return params;
    }

    // Widgets below need the application first.
    QApplication& app = UiTest::application();
    KavoCustomWindow window;
    NewTaskCredentialBox box{seams(true), window};
};

// Both addresses go through the same box, so the second case also shows that the two rows of the
// first lookup are taken away and the box is switched off again.
TEST_F(NewTaskCredentialBoxTest, TheLookupSetsTheBoxAndTheTableAndTellsOnce)
{
    int told = 0;
    QObject::connect(&box, &NewTaskCredentialBox::boxChanged, [&] { ++told; });
    const struct {
        const char* url;
        bool on;
        int rows;
    } cases[] = {
        {"http://login.example/f.zip", true, 2},
        {"http://other.example/f.zip", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The counter is reset right before the lookup, so the expected 1 covers the signals of
        // this lookup alone, whether it turns the box on or off.
        told = 0;
        box.setAvailableAuth(c.url);
        EXPECT_EQ(box.getUseAuthorization(), c.on);
        EXPECT_EQ(box.authList()->model()->rowCount(), c.rows);
        EXPECT_EQ(told, 1);
    }
    // A click tells too.
    told = 0;
    box.autorizeBox()->click();
    EXPECT_EQ(told, 1);
}

TEST_F(NewTaskCredentialBoxTest, AHandOffKeepsTheCredentialsOfItsOwnMomentAndDroppedOnesGoNowhere)
{
    box.setAvailableAuth("http://login.example/f.zip");
    // The function is taken while the table holds the rows of the first host and is called only
    // after the second lookup has emptied it. It must therefore carry its own copy of the
    // credentials instead of reading the box when called.
    const std::function<void(Dictionary&)> taken = box.addKeys();
    // An empty std::function throws when called, so the test stops here if there is nothing to
    // call.
    ASSERT_TRUE(taken);
    // The next opening's lookup changes nothing already handed off.
    box.setAvailableAuth("http://other.example/f.zip");
    Dictionary params;
    taken(params);
    EXPECT_EQ(params.at("userName"), Value("ann"));
    EXPECT_EQ(params.at("uidCookie"), Value("c1"));

    // An empty function is how the box says it has nothing to hand off. After the drop this must
    // hold for adding, for editing and for saving defaults alike.
    box.dropCredentials();
    EXPECT_FALSE(box.addKeys());
    EXPECT_FALSE(box.editKeys());
    EXPECT_FALSE(box.defaultsKeys());
    EXPECT_EQ(box.authList()->model()->rowCount(), 0);
}

TEST_F(NewTaskCredentialBoxTest, RemovingTheLastRowLeavesNothingToHandOff)
{
    box.setAvailableAuth("http://login.example/f.zip");
    box.removeAuthAction(0);
    EXPECT_EQ(box.authList()->model()->rowCount(), 1);
    EXPECT_TRUE(box.addKeys());
    // Index 0 again: removing the first of two rows moves the other one up from 1 to 0.
    box.removeAuthAction(0);
    EXPECT_EQ(box.authList()->model()->rowCount(), 0);
    EXPECT_FALSE(box.addKeys());
}

TEST_F(NewTaskCredentialBoxTest, AnEditedTasksCredentialsTurnTheBoxOn)
{
    // The directory is declared before the context, so the store is closed before its directory
    // goes.
    TestSupport::TempDir dir{"newtask-credentialbox"};
    std::unique_ptr<Platform::ObjectContext> context = TestSupport::openTaskStore(dir);
    ASSERT_TRUE(context);
    const struct {
        const char* name;
        bool withKeyring;
        std::optional<std::string> userName;
        bool on;
    } cases[] = {
        {"a user, the store's logins", true, "ann", true},
        {"a user, no store", false, "ann", true},
        {"none", true, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewTaskCredentialBox edited(seams(c.withKeyring), window);
        edited.initPassManager(nullptr);
        RVUrl::Ptr task = context->insertNewObject<RVUrl>(RVUrl::entityName);
        task->setUrl("http://files.example/f.zip");
        // With no name in the case, the setter is not called at all and the task keeps the value
        // it was created with.
        if (c.userName)
            task->setUserName(*c.userName);
        // The box is first put in the opposite state of the expected one, so takeTask has to
        // change it. For the case "none" it starts on and must end off, and a takeTask that did
        // nothing would fail every row.
        edited.setUseAuthorization(!c.on);
        edited.takeTask(*task);
        EXPECT_EQ(edited.getUseAuthorization(), c.on);
    }
}

TEST_F(NewTaskCredentialBoxTest, ThePickerOpensModalToTheDialogOnlyWithAKeyring)
{
    NewTaskCredentialBox withoutKeyring(seams(false), window);
    // The pass manager is initialised here too, so the missing picker is due to the missing
    // keyring and not to a skipped step.
    withoutKeyring.initPassManager(nullptr);
    withoutKeyring.selectCookieAction();
    EXPECT_FALSE(withoutKeyring.passMngrWindow());
    EXPECT_FALSE(window.modalWnd());

    box.initPassManager(nullptr);
    box.selectCookieAction();
    ASSERT_TRUE(box.passMngrWindow());
    EXPECT_TRUE(box.passMngrWindow()->isVisible());
    EXPECT_EQ(window.modalWnd(), box.passMngrWindow());
    // Closing the picker must also clear the window's modal child, or the dialog would stay linked
    // to a window that is gone from the screen.
    box.passMngrWindow()->close();
    EXPECT_FALSE(window.modalWnd());

    // The picker points into its box: it goes with it.
    QPointer<KavoPassMngrWindow> picker;
    {
        NewTaskCredentialBox shortLived(seams(true), window);
        shortLived.initPassManager(nullptr);
        shortLived.selectCookieAction();
        // A QPointer turns null when its object is destroyed. It can therefore be checked after
        // the block, where a plain pointer would dangle.
        picker = shortLived.passMngrWindow();
        ASSERT_TRUE(picker);
    }
    EXPECT_FALSE(picker);
}

} // namespace
