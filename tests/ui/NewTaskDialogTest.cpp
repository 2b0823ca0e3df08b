// The new-download dialog with real widgets: its fillings, what it posts on confirm and cancel, edit states,
// heights, closing while the picker is open, drops and the remembered defaults.
#include "App/Intake/NewTaskDefaults.h"
#include "App/Seams/CredentialSide.h"
#include "Model/Records/RVTag.h"
#include "Model/Records/RVUrl.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/KavoTextViewController.h"
#include "UI/Controls/LinkControls.h"
#include "UI/Controls/RVTokenField.h"
#include "UI/Controls/TagDragData.h"
#include "UI/Controls/TextFields.h"
#include "UI/Intake/KavoKeychain.h"
#include "UI/Intake/KavoKeychainController.h"
#include "UI/Intake/KavoNewEditTask.h"
#include "UI/Intake/KavoPassChoiseController.h"
#include "UI/Intake/KavoPassMngrWindow.h"

#include "support/TaskStoreFile.h"
#include "support/TempDir.h"
#include "support/ui/UiFixture.h"
#include "support/ui/UnwritableFolder.h"
#include "ui/FakeSecretStore.h"

#include <QtCore/QMimeData>
#include <QtGui/QDragEnterEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTableWidget>

#include <array>
#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;
using Platform::Dictionary;
using Platform::Value;

// A host with a keyring login and a captured web login.
class TwoCredentials : public CredentialSide {
public:
    Dictionary getAvailableAuth(const std::string& url) override
    {
        asked.push_back(url);
        // As a substring test this covers any path on the host, so f.zip, g.zip and i.zip below
        // all find the same two entries.
        if (url.find("login.example") == std::string::npos)
            return {};
        return {{"StoredPassAuth", Dictionary{{"srvr", "login.example"}, {"acct", "ann"}, {"pass", "pw1"}}},
                {"StoredCookieAuth", Dictionary{{"uid", "c1"}, {"host", "login.example"}, {"cookie", "sid=9"}}}};
    }
    std::vector<std::string> asked;
};

// What the dialog handed on: one link, a list or an edit (empty when cancelled), with its parameters.
constexpr std::string_view oneLink = "one link";
constexpr std::string_view aList = "a list";
constexpr std::string_view anEdit = "an edit";
struct Posted {
    std::string name;
    Dictionary userInfo;
};

// A store with the tags Music, Video and Other (the default tag), each with its folder, and a dialog made as the
// program makes it; everything the dialog posts is recorded.
class NewTaskDialogTest : public UiTest::UiFixture {
protected:
    // Builds the store, the tags and the dialog in the order they depend on each other, and
    // connects the recorders last, so that posted starts empty for the test body.
    void SetUp() override
    {
        UiFixture::SetUp();
        // Defaults outlive a single test, and one test below saves some. Removing them here lets
        // the others rely on the built-in values, such as 2 threads and start type 1.
        Platform::UserDefaults::standardUserDefaults().removeObjectForKey(NewTaskDefaults::defaultsKey);
        Platform::UserDefaults::standardUserDefaults().removeObjectForKey("RecentFolders");
        context = TestSupport::openTaskStore(dir);
        ASSERT_TRUE(context);
        tagger = std::make_unique<KavoTagger>(downloads);
        tagger->setManagedObjectContext(context.get());
        for (const char* name : {"Music", "Video", "Other"}) {
            RVTag::Ptr tag = context->insertNewObject<RVTag>(RVTag::entityName);
            tag->setName(name);
            tag->setPath((downloads / name).string());
            // Exactly one tag carries the flag. A download confirmed without tags is expected to
            // get this one and its folder.
            tag->setIsOther(std::string(name) == "Other");
            fs::create_directories(downloads / name);
        }
        std::string error;
        ASSERT_TRUE(context->save(&error)) << error;
        // The tagger was given its context before the tags existed, so it is reset once they are
        // inserted and saved.
        tagger->resetTags();
        // The fixture keeps its own pointer to the store the dialog uses, so a test can put a
        // login there and then find it in the picker.
        keyring = std::make_shared<FakeSecretStore>();
        KavoNewEditTask::Seams seams;
        seams.keyring = keyring;
        seams.credentials = credentials;
        dialog = std::make_unique<KavoNewEditTask>(std::move(seams));
        QObject::connect(dialog.get(), &KavoNewEditTask::closeNewTaskWindow, [this] { ++closedToController; });
        dialog->setTagger(tagger.get());
        dialog->initPassManager();
        dialog->initUIElements();
        // A single link and a list arrive through the same signal. The key "urls" tells them
        // apart, since a single link is posted under "url".
        QObject::connect(dialog.get(), &KavoNewEditTask::downloadConfirmed, [this](const Dictionary& params) {
            posted.push_back({std::string(params.contains("urls") ? aList : oneLink), params});
        });
        QObject::connect(dialog.get(), &KavoNewEditTask::editConfirmed, [this](const Dictionary& params) {
            posted.push_back({std::string(anEdit), params});
        });
        // Cancelling is recorded under the same name as a confirmed edit, also when a new download
        // is cancelled. The empty user info is what tells the two apart.
        QObject::connect(dialog.get(), &KavoNewEditTask::editCancelled, [this] {
            posted.push_back({std::string(anEdit), {}});
        });
    }

    void TearDown() override
    {
        // The dialog goes first, while the tagger it holds by plain pointer is still there. The
        // connected lambdas write to posted and closedToController, which are declared after the
        // dialog and would otherwise be destroyed before it.
        dialog.reset();
        UiFixture::TearDown();
    }

    // The controller's steps for one URL typed or handed over without parameters.
    void openWithUrl(const std::string& url)
    {
        dialog->initParameters();
        dialog->setCaption();
        dialog->setTaskType(0);
        dialog->setIsEdit(false);
        dialog->setURL(url);
        dialog->showNewTaskWindow("lblNewTaskCaption");
    }

    // The counterpart of openWithUrl for a request that brings parameters. The dictionary is
    // passed in two calls, no task type is set, and showing the window comes last in both helpers.
    void openWithParams(const Dictionary& params)
    {
        dialog->initParameters();
        dialog->setCaption();
        dialog->setIsEdit(false);
        dialog->setDictParam(params);
        dialog->initWithDictionaryParams(params);
        dialog->showNewTaskWindow("lblNewTaskCaption");
    }

    // Makes an unsaved task with a uid counted up from 1, so tasks within one test differ. The
    // target lies in the Music folder, which is where the edit test expects its posted folder to
    // come from. The state is the raw number the model stores.
    RVUrl::Ptr urlTask(int state)
    {
        RVUrl::Ptr task = context->insertNewObject<RVUrl>(RVUrl::entityName);
        task->setUid(Value(uint64_t(++lastUid)));
        task->setTypeValue(0);
        task->setStateValue(state);
        task->setUrl("http://files.example/old.zip");
        task->setReferrer("http://ref.example/");
        task->setThreadsCountValue(3);
        task->setTargetFilePath((downloads / "Music" / "old.zip").string());
        return task;
    }

    TestSupport::TempDir dir{"newtask-dialog"};
    fs::path downloads = fs::path(dir.path()) / "Downloads";
    std::unique_ptr<Platform::ObjectContext> context;
    std::unique_ptr<KavoTagger> tagger;
    std::shared_ptr<FakeSecretStore> keyring;
    std::shared_ptr<TwoCredentials> credentials = std::make_shared<TwoCredentials>();
    std::unique_ptr<KavoNewEditTask> dialog;
    std::vector<Posted> posted;
    int closedToController = 0;
    uint64_t lastUid = 0;
};

TEST_F(NewTaskDialogTest, OneUrlIsProposedAndPostedAsTheUsersWithTheDefaultTagsFolder)
{
    openWithUrl("example.com/dir/song%20one.mp3");
    ASSERT_TRUE(dialog->isOpenNewTaskWindow());
    // This is the height for a new download without the credential table. The table adds 85: 385
    // becomes 470 here, and 395 becomes 480 when a task is edited.
    EXPECT_EQ(dialog->height(), 385);
    EXPECT_EQ(dialog->renameField()->text(), "song one.mp3");
    EXPECT_EQ(dialog->urlController()->getText(), "example.com/dir/song one.mp3");
    EXPECT_EQ(dialog->doneButton()->text(), "OK");
    dialog->doneButton()->click();

    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, oneLink);
    const Dictionary& info = posted[0].userInfo;
    // Shown readable, sent as given.
    EXPECT_EQ(info.at("url"), Value("http://example.com/dir/song%20one.mp3"));
    EXPECT_EQ(info.at("sender"), Value("new"));
    EXPECT_EQ(info.at("useAuthorization"), Value(false));
    // Nothing was chosen and SetUp removed the saved defaults, so the thread count and the start
    // type are the built-in ones.
    EXPECT_EQ(info.at("threadsCount"), Value(2));
    EXPECT_EQ(info.at("startType"), Value(1));
    // No tag was entered, so the tag marked as other supplies both the folder and the tag list.
    EXPECT_EQ(info.at("folder"), Value((downloads / "Other").string()));
    EXPECT_EQ(info.at("tags"), Value(Platform::Array{"Other"}));
    // With the box off the key is left out altogether. With the box on and no credentials it is
    // sent as false, as a later test shows.
    EXPECT_FALSE(info.contains("enableAuth"));
    EXPECT_FALSE(dialog->isOpenNewTaskWindow());
    EXPECT_FALSE(dialog->isVisible());
    // Confirming must tell the controller exactly once, since that is its cue to unlink the
    // dialog.
    EXPECT_EQ(closedToController, 1);
    // Closing cleared the dialog for the next opening.
    EXPECT_TRUE(dialog->urlController()->getText().isEmpty());
}

// The address comes in as key presses instead of through setURL, so the name line has to follow
// the typing. The blanks are in front, behind and on both sides, and the last text also lacks a
// scheme.
TEST_F(NewTaskDialogTest, ATypedAddressIsTakenWithoutItsBlanksAndTheNameLineShowsItsName)
{
    const char* typed[] = {" http://files.example/a.zip", "http://files.example/a.zip  ", "  files.example/a.zip "};
    for (const char* text : typed) {
        SCOPED_TRACE(std::string("[") + text + "]");
        alerts.shown.clear();
        openWithUrl("");
        ASSERT_TRUE(UiTest::showActive(dialog.get()));
        EXPECT_TRUE(dialog->nameField()->text().isEmpty());
        dialog->urlController()->setFocus();
        QTest::keyClicks(dialog->urlController()->textField(), text);
        EXPECT_EQ(dialog->nameField()->text(), "a.zip");
        dialog->doneButton()->click();
        EXPECT_TRUE(alerts.shown.empty());
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].userInfo.at("url"), Value("http://files.example/a.zip"));
        // A name that merely follows from the address is not sent as a new name. The key appears
        // when the user has entered one.
        EXPECT_FALSE(posted[0].userInfo.contains("newName"));
        posted.clear();
    }
    // A name typed over the proposal is the one shown.
    openWithUrl("");
    QTest::keyClicks(dialog->urlController()->textField(), "http://files.example/a.zip");
    // The typed name has no extension, so it takes the one of the proposed file: "b" beside
    // "a.zip" gives "b.zip".
    QTest::keyClicks(dialog->renameField(), "b");
    EXPECT_EQ(dialog->nameField()->text(), "b.zip");
    dialog->cancelButton()->click();
}

TEST_F(NewTaskDialogTest, EscapeIsCancelAndTheDefaultsLinkLooksLikeALink)
{
    EXPECT_TRUE(dialog->defaultsLink()->font().underline());
    EXPECT_EQ(dialog->defaultsLink()->cursor().shape(), Qt::PointingHandCursor);

    openWithUrl("http://a.example/f.zip");
    ASSERT_TRUE(UiTest::showActive(dialog.get()));
    // The key is pressed inside a text field, so Escape has to get past the field to the dialog
    // instead of being used up there.
    dialog->descrField()->setFocus();
    QTest::keyClick(dialog->descrField(), Qt::Key_Escape);
    ASSERT_TRUE(UiTest::waitUntil([this] { return !dialog->isVisible(); }, 5000));
    ASSERT_EQ(posted.size(), 1u);
    // A cancelled new download is told through editCancelled as well, so it is recorded as an edit
    // with no user info.
    EXPECT_EQ(posted[0].name, anEdit);
    EXPECT_TRUE(posted[0].userInfo.empty());
    EXPECT_EQ(closedToController, 1);
}

// The two addresses are refused in different ways: the first gets a general message, the second
// has its address quoted in the text. In both cases nothing is posted and the dialog stays open.
TEST_F(NewTaskDialogTest, ARefusedAddressAlertsAndKeepsTheDialogWithItsEntries)
{
    struct Case {
        const char* url;
        const char* informative;
    };
    const Case cases[] = {
        {"mailto:a@b", "This is not a web or FTP address"},
        {"sftp://host.example/f.zip", "\"sftp://host.example/f.zip\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        alerts.shown.clear();
        openWithUrl(c.url);
        // Text entered before the refusal must still be there afterwards, so that the user can
        // correct the address without filling in the rest again.
        dialog->descrField()->setText("kept");
        dialog->doneButton()->click();
        EXPECT_TRUE(posted.empty());
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0].request.messageText, "The download cannot be added");
        EXPECT_TRUE(alerts.shown[0].request.informativeText.contains(c.informative))
            << alerts.shown[0].request.informativeText.toStdString();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->descrField()->text(), "kept");
        // Cancelling closes the dialog for the next case, and the single record it leaves shows
        // that the refused confirm posted nothing before it.
        dialog->cancelButton()->click();
        ASSERT_EQ(posted.size(), 1u);
        // Cancel tells the controller with no user info.
        EXPECT_EQ(posted[0].name, anEdit);
        EXPECT_TRUE(posted[0].userInfo.empty());
        posted.clear();
    }
}

// The same dialog object serves each opening, so whatever a request brought along has to be gone
// by the next one. Otherwise the cookie of one site would be sent to another.
TEST_F(NewTaskDialogTest, ARequestsCookieNeverLeavesWithTheNextOpeningsAddress)
{
    openWithParams({{"url", "http://a.example/f.zip"},
                    {"cookie", "session=A"},
                    {"active_app", "firefox"},
                    {"sender", "Extension"},
                    {"filename", "named.zip"}});
    // The name the request brought wins over the "f.zip" of its address.
    EXPECT_EQ(dialog->nameField()->text(), "named.zip");
    dialog->cancelButton()->click();
    // The cancel left a record of its own. It is removed so that the first entry is the confirm
    // that follows.
    posted.clear();

    // Then File > New for another site.
    openWithUrl("http://b.example/g.zip");
    dialog->doneButton()->click();
    ASSERT_EQ(posted.size(), 1u);
    const Dictionary& info = posted[0].userInfo;
    EXPECT_EQ(info.at("url"), Value("http://b.example/g.zip"));
    EXPECT_FALSE(info.contains("cookie"));
    EXPECT_FALSE(info.contains("active_app"));
    // The name from the earlier request must not make the new one count as changed.
    EXPECT_EQ(info.at("FileNameChanged"), Value(false));
}

TEST_F(NewTaskDialogTest, ARequestsOwnCookieAndBrowserGoOutWithItUnderTheSenderNew)
{
    openWithParams({{"url", "http://a.example/f.zip"}, {"cookie", "session=A"}, {"sender", "Extension"}});
    dialog->doneButton()->click();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].userInfo.at("cookie"), Value("session=A"));
    // The request came in with the sender "Extension", but a single link confirmed in the dialog
    // always goes out under "new" here. A list keeps "Extension", as the next test shows.
    EXPECT_EQ(posted[0].userInfo.at("sender"), Value("new"));
}

TEST_F(NewTaskDialogTest, AListIsPostedUnvalidatedAsUrlsFromTheExtension)
{
    // A list has its own way in: the referrer first, then the addresses, with neither of the two
    // opening helpers.
    dialog->setReferrer("");
    dialog->initWithListUrls({"http://a.example/1.zip", "http://b.example/2.zip"});
    // The field shows a fixed text in place of the addresses. That text is no address, so the
    // confirm must post the list it was given and not what the field says.
    EXPECT_EQ(dialog->urlController()->getText(), "All selected addresses");
    // One name cannot serve several files, so the field is closed and left empty.
    EXPECT_FALSE(dialog->renameField()->isEnabled());
    EXPECT_TRUE(dialog->renameField()->text().isEmpty());
    dialog->doneButton()->click();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, aList);
    EXPECT_EQ(posted[0].userInfo.at("urls"),
              Value(Platform::Array{"http://a.example/1.zip", "http://b.example/2.zip"}));
    EXPECT_EQ(posted[0].userInfo.at("sender"), Value("Extension"));
    EXPECT_TRUE(alerts.shown.empty());
}

// Each row pairs a raw state with what may still be edited. The address and the referrer are fixed
// once the task is downloading, suspended or finished, and a finished task also fixes the start
// type and the thread count. The start type is 0 for suspended, 2 for scheduled and 1 otherwise.
TEST_F(NewTaskDialogTest, EditingFollowsTheTasksStateAndStartType)
{
    struct Case {
        const char* name;
        int state;
        bool scheduled;
        bool suspended;
        bool addressFixed;
        bool finished;
        int startType;
    };
    const Case cases[] = {
        {"stopped", 0, false, false, false, false, 1}, {"downloading", 2, false, false, true, false, 1},
        {"suspended", 6, false, true, true, false, 0}, {"scheduled", 0, true, false, false, false, 2},
        {"finished", 9, false, false, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVUrl::Ptr task = urlTask(c.state);
        task->setIsScheduledValue(c.scheduled);
        task->setIsSuspendedValue(c.suspended);
        dialog->initParameters();
        dialog->editTask(task);
        dialog->showNewTaskWindow("editTaskTitle");
        EXPECT_TRUE(dialog->isEdit());
        EXPECT_EQ(dialog->doneButton()->text(), "Apply");
        // The folder cannot be changed by an edit in any of these states, not even for a stopped
        // task.
        EXPECT_FALSE(dialog->folderList()->isEnabled());
        EXPECT_EQ(dialog->urlController()->getText(), "http://files.example/old.zip");
        EXPECT_EQ(dialog->urlController()->textField()->isReadOnly(), c.addressFixed);
        EXPECT_EQ(dialog->refererField()->isEnabled(), !c.addressFixed);
        EXPECT_EQ(dialog->startTypeList()->isEnabled(), !c.finished);
        EXPECT_EQ(dialog->threadsList()->isEnabled(), !c.finished);
        EXPECT_EQ(dialog->startType(), c.startType);
        EXPECT_EQ(dialog->getThreadCount(), 3);
        EXPECT_EQ(dialog->renameField()->text(), "old.zip");
        EXPECT_EQ(dialog->height(), 395);

        // The blanks are trimmed, the path is cut down to its last part "new", and the extension
        // comes from the edited "old.zip", which gives "new.zip". The posted folder stays Music,
        // so the dots lead nowhere.
        dialog->renameField()->setText(" ../../new ");
        dialog->doneButton()->click();
        ASSERT_EQ(posted.size(), 1u);
        const Dictionary& info = posted[0].userInfo;
        EXPECT_EQ(posted[0].name, anEdit);
        EXPECT_EQ(info.at("uid"), task->uid());
        // An edit posts the address under "URL" in capitals, while a new download uses "url". A
        // receiver has to read the key that belongs to its signal.
        EXPECT_EQ(info.at("URL"), Value("http://files.example/old.zip"));
        EXPECT_EQ(info.at("newName"), Value("new.zip"));
        EXPECT_EQ(info.at("startType"), Value(c.startType));
        EXPECT_EQ(info.at("folder"), Value((downloads / "Music").string()));
        EXPECT_FALSE(dialog->isVisible());
        // Closing clears the edit state, so the next opening does not start out as an edit.
        EXPECT_FALSE(dialog->isEdit());
        posted.clear();
    }
}

// A fixed address takes no typing, so it is drawn on the window's colour with no focus frame, in either look; an
// address that may still change keeps the field's own colour.
TEST_F(NewTaskDialogTest, AFixedAddressLooksReadOnlyInBothLooks)
{
    struct Case {
        const char* name;
        int state;
        bool fixed;
    };
    const Case cases[] = {{"stopped", 0, false}, {"downloading", 2, true}, {"finished", 9, true}};
    for (bool dark : {false, true}) {
        UiTest::setDark(dark);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
            dialog->initParameters();
            dialog->editTask(urlTask(c.state));
            dialog->showNewTaskWindow("editTaskTitle");
            ASSERT_TRUE(UiTest::showActive(dialog.get()));
            RVTextField* field = dialog->urlController()->textField();
            // The focus is given to a fixed field too. Without it the missing focus frame would
            // prove nothing, since an unfocused field has none to draw.
            field->setFocus();
            ASSERT_TRUE(UiTest::waitUntil([&] { return field->hasFocus(); }));
            // The key shows that the two looks match the behaviour: it is appended to a changeable
            // address and ignored by a fixed one.
            QTest::keyClicks(field, "x");
            EXPECT_EQ(dialog->urlController()->getText(),
                      c.fixed ? "http://files.example/old.zip" : "http://files.example/old.zipx");
            const QImage image = UiTest::grab(field);
            // The palette is read after the look was switched, so the expected colours belong to
            // the look being drawn.
            const QPalette colours = QApplication::palette();
            // Inside the frame, right of the text; and the frame's top edge, where a focus frame is drawn.
            EXPECT_TRUE(UiTest::pixelNear(image, image.width() - 6, image.height() / 2,
                                          colours.color(c.fixed ? QPalette::Window : QPalette::Base)));
            const QColor edge = image.pixelColor(image.width() / 2, 0);
            const QColor highlight = colours.color(QPalette::Highlight);
            // The edge counts as a focus frame if it is clearly coloured, with blue and red more
            // than 60 apart, and its hue lies within 20 of the highlight's. The first condition
            // rules out the grey of an ordinary frame. The result must be true exactly when the
            // address can still change.
            EXPECT_EQ(std::abs(edge.blue() - edge.red()) > 60 && std::abs(edge.hue() - highlight.hue()) < 20, !c.fixed)
                << edge.name().toStdString();
            dialog->cancel();
        }
    }
    // The look is set for the whole application, so it is put back to light for the tests that
    // follow.
    UiTest::setDark(false);
}

TEST_F(NewTaskDialogTest, TheCredentialTableComesAndGoesWithTheBoxKeepingTheTopEdge)
{
    RVUrl::Ptr task = urlTask(0);
    // A stored user name is enough to open the edit with the box on, and so with the table
    // showing.
    task->setUserName("ann");
    dialog->initParameters();
    dialog->editTask(task);
    dialog->showNewTaskWindow("editTaskTitle");
    ASSERT_TRUE(dialog->autorizeBox()->isChecked());
    EXPECT_EQ(dialog->height(), 480);
    // The height changes by 85 each way. Remembering the top edge shows that the bottom edge is
    // the one that moves, so the window does not jump under the pointer.
    const int top = dialog->geometry().top();
    dialog->autorizeBox()->click();
    // The result of the wait is not used. The check after it repeats the condition, so a failure
    // reports the height that was reached.
    UiTest::waitUntil([this] { return dialog->height() == 395; });
    EXPECT_EQ(dialog->height(), 395);
    EXPECT_EQ(dialog->geometry().top(), top);
    EXPECT_FALSE(dialog->selCookieButton()->isVisible());
    dialog->autorizeBox()->click();
    // The height alone is not enough to wait for here, because the button's visibility is checked
    // as well.
    UiTest::waitUntil([this] { return dialog->height() == 480 && dialog->selCookieButton()->isVisible(); });
    EXPECT_EQ(dialog->height(), 480);
    EXPECT_TRUE(dialog->selCookieButton()->isVisible());
    EXPECT_EQ(dialog->geometry().top(), top);
}

TEST_F(NewTaskDialogTest, TheDialogCannotCloseWhileThePickerIsOpen)
{
    openWithUrl("http://a.example/f.zip");
    dialog->selectCookieAction();
    ASSERT_TRUE(dialog->passMngrWindow());
    ASSERT_TRUE(dialog->passMngrWindow()->isVisible());
    // QWidget::close returns false when the window refuses to close. The controller must not be
    // told in that case, or it would drop its link to a dialog that is still open.
    EXPECT_FALSE(dialog->close());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(closedToController, 0);
    dialog->passMngrWindow()->close();
    EXPECT_TRUE(dialog->close());
    EXPECT_EQ(closedToController, 1);
}

TEST_F(NewTaskDialogTest, DropsTakeTagsAndLinksAndRefuseTorrentsAndPackages)
{
    openWithUrl("http://a.example/f.zip");
    // One real tag and one unknown name are set beforehand, so the drop at the end has both
    // something to join and something to remove.
    dialog->tagsField()->setValue({"Video", "NotATag"});
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        bool accepted;
    };
    const Case cases[] = {
        {"a link", [](QMimeData& d) { d.setUrls({QUrl("http://b.example/x.zip")}); }, true},
        {"text", [](QMimeData& d) { d.setText("http://b.example/x.zip"); }, true},
        {"a torrent", [](QMimeData& d) { d.setUrls({QUrl::fromLocalFile("/tmp/x.torrent")}); }, false},
        {"a package", [](QMimeData& d) { d.setUrls({QUrl::fromLocalFile("/tmp/x.kavo")}); }, false},
        {"other data", [](QMimeData& d) { d.setData("application/x-other", "1"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        c.fill(data);
        // Only the drag entering is sent for these cases. It decides what would be taken but must
        // not change anything, which is why the address is still the first one after the loop.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dialog.get(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);
    }
    EXPECT_EQ(dialog->urlController()->getText(), "http://a.example/f.zip");

    // Tags from the tag panel join the field's tags, sorted; a name that is no tag goes.
    QMimeData tags;
    const std::vector<RVTag::Ptr>& all = tagger->allTags();
    // The drag data holds positions in the tagger's list and not names, so the position of Music
    // is looked up instead of assumed.
    const auto music = std::find_if(all.begin(), all.end(), [](const RVTag::Ptr& t) { return t->name() == "Music"; });
    tags.setData(TagDragData::tagMimeType, TagDragData::encodeTagIndexes({int(music - all.begin())}));
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &tags, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &drop);
    // Video and NotATag were set and Music was dropped. The unknown name goes and the rest is
    // sorted, which leaves Music before Video.
    EXPECT_EQ(dialog->getTags(), (QStringList{"Music", "Video"}));
}

// The saved defaults are read back through a second opening of the same dialog, at another
// address, so they must survive both the cancel and the clearing on close.
TEST_F(NewTaskDialogTest, SavedDefaultsApplyAtTheNextOpeningAndAFolderIsChosenOrCancelled)
{
    const fs::path chosen = fs::path(dir.path()) / "chosen";
    fs::create_directories(chosen);
    openWithUrl("http://a.example/f.zip");
    // The answers are used in order: the first chooser returns the folder, the second is
    // cancelled.
    fileDialogs.script = {QString::fromStdString(chosen.string()), std::nullopt};
    dialog->addFolderAction();
    EXPECT_EQ(dialog->folderList()->currentData().toString().toStdString(), chosen.string());
    EXPECT_EQ(dialog->folderList()->currentData(Qt::ToolTipRole).toString().toStdString(), chosen.string());
    // The list counts from one thread, so index 3 means 4 threads. That differs from the built-in
    // 2, so the check below cannot pass by chance.
    dialog->threadsList()->setCurrentIndex(3);
    dialog->startTypeList()->setCurrentIndex(0);
    dialog->tagsField()->setValue({"Music"});
    dialog->makeDefaultAction();
    // Cancelling drops the download but not the defaults saved just before it.
    dialog->cancelButton()->click();
    posted.clear();

    openWithUrl("http://b.example/g.zip");
    EXPECT_EQ(dialog->getThreadCount(), 4);
    EXPECT_EQ(dialog->startType(), 0);
    EXPECT_EQ(dialog->getTags(), QStringList{"Music"});
    EXPECT_EQ(dialog->folderList()->currentData().toString().toStdString(), chosen.string());
    // Cancelled chooser: back to the automatic folder.
    dialog->addFolderAction();
    // Entry 0 is the automatic folder. Cancelling the chooser goes back to it even though the
    // saved default had selected another folder, and the confirm then reports no changed folder.
    EXPECT_EQ(dialog->folderList()->currentIndex(), 0);
    dialog->doneButton()->click();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].userInfo.at("threadsCount"), Value(4));
    EXPECT_FALSE(posted[0].userInfo.contains("ChangedTargetFolder"));
}

// The mark is set with a delay after the last key, so it is checked twice: still off right after
// typing, then on within the time allowed.
TEST_F(NewTaskDialogTest, TypingANameOtherThanTheProposedOneMarksItChangedAfterAPause)
{
    openWithUrl("http://a.example/f.zip");
    QTest::keyClicks(dialog->renameField(), "x");
    EXPECT_FALSE(dialog->isRenameFileNameChanged());
    ASSERT_TRUE(UiTest::waitUntil([this] { return dialog->isRenameFileNameChanged(); }, 10000));
    dialog->doneButton()->click();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].userInfo.at("FileNameChanged"), Value(true));
    // The key was added at the end of "f.zip". The result already has an extension, "zipx", so
    // nothing is appended to it.
    EXPECT_EQ(posted[0].userInfo.at("newName"), Value("f.zipx"));
}

// Three openings of one dialog: credentials found and sent, found but switched off by the user,
// and none found with the box switched on by hand.
TEST_F(NewTaskDialogTest, AHostsLoginAndCookieFillTheTableAndGoOutOnlyWithTheBox)
{
    openWithParams({{"url", "http://login.example/f.zip"}, {"cookie", "a=1"}});
    ASSERT_TRUE(dialog->autorizeBox()->isChecked());
    EXPECT_EQ(dialog->authList()->model()->rowCount(), 2);
    EXPECT_TRUE(dialog->selCookieButton()->isVisible());
    // The new-download height of 385 plus 85 for the table.
    EXPECT_EQ(dialog->height(), 470);
    // The password shows masked.
    for (int row = 0; row < 2; ++row)
        EXPECT_NE(dialog->authList()->model()->index(row, 1).data().toString(), "pw1");
    dialog->doneButton()->click();
    ASSERT_EQ(posted.size(), 1u);
    const Dictionary& on = posted[0].userInfo;
    EXPECT_EQ(on.at("useAuthorization"), Value(true));
    EXPECT_EQ(on.at("enableAuth"), Value(true));
    EXPECT_EQ(on.at("userName"), Value("ann"));
    EXPECT_EQ(on.at("userPassword"), Value("pw1"));
    // The cookie of the request comes first and the captured one follows after a semicolon: "a=1"
    // and "sid=9" become "a=1;sid=9". Neither may replace the other.
    EXPECT_EQ(on.at("cookie"), Value("a=1;sid=9"));
    EXPECT_EQ(on.at("uidCookie"), Value("c1"));
    posted.clear();

    openWithUrl("http://login.example/g.zip");
    ASSERT_TRUE(dialog->autorizeBox()->isChecked());
    // The lookup turned the box on and the user turns it off. The rows were found all the same, so
    // this shows that the box decides what is sent and not the table.
    dialog->autorizeBox()->click();
    dialog->doneButton()->click();
    ASSERT_EQ(posted.size(), 1u);
    const Dictionary& off = posted[0].userInfo;
    EXPECT_EQ(off.at("useAuthorization"), Value(false));
    for (const char* key : {"enableAuth", "userName", "userPassword", "uidCookie", "cookie"})
        EXPECT_FALSE(off.contains(key)) << key;
    posted.clear();

    // The next site offers nothing: nothing of the last one goes with it.
    openWithUrl("http://login.example/i.zip");
    // This opening finds credentials and is cancelled, so the next one starts right after a lookup
    // that did fill the table.
    dialog->cancelButton()->click();
    posted.clear();
    openWithUrl("http://other.example/h.zip");
    EXPECT_FALSE(dialog->autorizeBox()->isChecked());
    EXPECT_EQ(dialog->authList()->model()->rowCount(), 0);
    EXPECT_EQ(dialog->height(), 385);
    dialog->autorizeBox()->click();
    dialog->doneButton()->click();
    ASSERT_EQ(posted.size(), 1u);
    // The box is on but there is nothing to log in with, so the key is sent as false and no
    // credential goes along.
    EXPECT_EQ(posted[0].userInfo.at("enableAuth"), Value(false));
    for (const char* key : {"userName", "userPassword", "uidCookie", "cookie"})
        EXPECT_FALSE(posted[0].userInfo.contains(key)) << key;
}

TEST_F(NewTaskDialogTest, ALoginPickedInThePasswordManagerGoesOutWithTheBoxOn)
{
    // The login is stored before the picker opens, through a keychain over the same store the
    // dialog was given, so the picker has one row to list.
    KavoKeychain(*keyring).setPassword("pw2", "https://pick.example/", "bob");
    // The credential lookup offers nothing for this host, so the row that appears later can only
    // come from the picker.
    openWithUrl("http://other.example/h.zip");
    dialog->selectCookieAction();
    KavoPassMngrWindow* picker = dialog->passMngrWindow();
    ASSERT_TRUE(picker && picker->isVisible());
    EXPECT_EQ(dialog->modalWnd(), picker);
    KavoKeychainController& list = *picker->keyChainController();
    ASSERT_EQ(list.pwdTable()->rowCount(), 1);
    list.pwdTable()->selectRow(0);
    // Confirming the picker hides it, clears the dialog's modal child and adds the selected login
    // to the table.
    list.btnDone()->click();
    EXPECT_FALSE(picker->isVisible());
    EXPECT_FALSE(dialog->modalWnd());
    ASSERT_EQ(dialog->authList()->model()->rowCount(), 1);
    EXPECT_EQ(dialog->authList()->model()->index(0, 0).data().toString(), "bob");
    // Picking a login fills the table but leaves the box off. Without this click the login would
    // not be sent.
    dialog->autorizeBox()->click();
    dialog->doneButton()->click();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].userInfo.at("userName"), Value("bob"));
    EXPECT_EQ(posted[0].userInfo.at("userPassword"), Value("pw2"));
}

// The login is added inside the picker's own windows, but the signal is expected from the dialog,
// so listeners need to know nothing of the picker.
TEST_F(NewTaskDialogTest, ALoginAddedInThePickerIsToldByTheDialog)
{
    std::vector<std::array<int64_t, 3>> told;
    QObject::connect(dialog.get(), &KavoNewEditTask::sendAddPassEvent,
                     [&](int64_t manual, int64_t count, int64_t type) {
                         told.push_back({manual, count, type});
                     });
    openWithUrl("http://other.example/h.zip");
    dialog->selectCookieAction();
    ASSERT_TRUE(dialog->passMngrWindow());
    KavoKeychainController& list = *dialog->passMngrWindow()->keyChainController();
    list.addBtn()->click();
    ASSERT_TRUE(list.choiseContr());
    list.choiseContr()->btnAddHttpAuth()->click();
    // The account window does not have to be up as soon as the kind is chosen, so the test waits
    // before filling in its fields.
    ASSERT_TRUE(UiTest::waitUntil([&] { return list.editAccountWindow()->isVisible(); }));
    list.txtHost()->setText("x.y.z");
    list.txtUserName()->setText("ann");
    list.txtPass()->setText("pw");
    list.okBtn()->click();
    // The whole list is compared, so this also checks that the event is told exactly once.
    EXPECT_EQ(told, (std::vector<std::array<int64_t, 3>>{{1, 1, 0}}));
}

TEST_F(NewTaskDialogTest, ATypedTagWhoseFolderCannotBeWrittenIsToldAndStillAdded)
{
    UiTest::UnwritableFolder locked(downloads / "Video");
    // Where the folder cannot be made unwritable there would be no warning to check, so the test
    // is skipped instead of failing.
    if (!locked.ok())
        GTEST_SKIP() << "no unwritable folder here";
    openWithUrl("http://a.example/f.zip");
    ASSERT_TRUE(UiTest::showActive(dialog.get()));
    dialog->tagsField()->setFocus();
    // A comma ends a tag. The same tag is typed twice, yet one tag and one alert are expected, so
    // the repeat neither adds it again nor warns again.
    QTest::keyClicks(dialog->tagsField(), "Video,Video,");
    EXPECT_EQ(dialog->getTags(), QStringList{"Video"});
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_TRUE(
        alerts.shown[0].request.informativeText.contains(QString::fromStdString((downloads / "Video").string())))
        << alerts.shown[0].request.informativeText.toStdString();
}

TEST_F(NewTaskDialogTest, ATypedTagCompletesFromTheTagNames)
{
    openWithUrl("http://a.example/f.zip");
    ASSERT_TRUE(UiTest::showActive(dialog.get()));
    dialog->tagsField()->setFocus();
    // Lower case is typed on purpose: "mus" has to find "Music", and the other two tags must not
    // be offered.
    QTest::keyClicks(dialog->tagsField(), "mus");
    auto* completer = dialog->tagsField()->findChild<QCompleter*>();
    ASSERT_TRUE(completer);
    QAbstractItemView* popup = completer->popup();
    ASSERT_TRUE(UiTest::waitUntil([&] { return popup->isVisible(); }));
    ASSERT_EQ(popup->model()->rowCount(), 1);
    EXPECT_EQ(popup->model()->index(0, 0).data().toString(), "Music");
}

// The posts column names what Return must lead to. An empty value means that the first Return must
// post nothing, which sends the case through the branch with a second key press.
TEST_F(NewTaskDialogTest, ReturnIsOkFromEveryFieldUnlessAButtonHasTheFocusOrATagIsBeingTyped)
{
    const std::string url = "http://a.example/f.zip";
    struct Case {
        const char* name;
        // The field is looked up through a function because the table is built before the dialog
        // is opened for the case.
        std::function<QWidget*(KavoNewEditTask&)> focus;
        const char* typed;
        std::string_view posts;
    };
    const Case cases[] = {
        {"address", [](KavoNewEditTask& d) { return d.urlController()->textField(); }, "", oneLink},
        {"referrer", [](KavoNewEditTask& d) { return d.refererField(); }, "", oneLink},
        {"name", [](KavoNewEditTask& d) { return d.renameField(); }, "", oneLink},
        {"description", [](KavoNewEditTask& d) { return d.descrField(); }, "", oneLink},
        {"tags left empty", [](KavoNewEditTask& d) { return d.tagsField(); }, "", oneLink},
        {"Cancel", [](KavoNewEditTask& d) { return d.cancelButton(); }, "", anEdit},
        // The first Return ends the tag and leaves the dialog open; the next is OK.
        {"a tag typed", [](KavoNewEditTask& d) { return d.tagsField(); }, "Holiday", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        posted.clear();
        openWithUrl(url);
        ASSERT_TRUE(UiTest::showActive(dialog.get()));
        QWidget* field = c.focus(*dialog);
        field->setFocus();
        QTest::keyClicks(field, c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        if (c.posts.empty()) {
            EXPECT_TRUE(posted.empty());
            EXPECT_TRUE(dialog->isVisible());
            // Return turned the typed text into a tag, although no tag of that name is in the
            // store.
            EXPECT_TRUE(dialog->getTags().contains(c.typed));
            // The second press uses the keypad's Enter, so both keys are covered. It is sent to
            // the same field, which now has no unfinished text to take it.
            QTest::keyClick(field, Qt::Key_Enter);
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0].name, oneLink);
            continue;
        }
        ASSERT_EQ(posted.size(), 1u);
        // With the focus on Cancel, Return presses that button instead of OK, so the record is the
        // empty edit and not a link.
        EXPECT_EQ(posted[0].name, c.posts);
        if (c.posts == oneLink) {
            EXPECT_EQ(posted[0].userInfo.at("url"), Value(url));
        }
        EXPECT_FALSE(dialog->isVisible());
    }

    // A list: the address field is closed to typing, and Return waits while OK waits for the list's tags.
    posted.clear();
    std::vector<std::string> list;
    // The list is long enough that OK is still disabled when initWithListUrls returns. With the
    // two addresses of the earlier list test, OK could be clicked at once.
    for (int i = 0; i < 3000; ++i)
        list.push_back("http://a.example/" + std::to_string(i) + ".zip");
    dialog->setReferrer("");
    dialog->initWithListUrls(list);
    ASSERT_FALSE(dialog->doneButton()->isEnabled());
    // Return must respect the disabled button. If it confirmed directly, the list would go out
    // before its tags are ready.
    QTest::keyClick(dialog->refererField(), Qt::Key_Return);
    EXPECT_TRUE(posted.empty());
    ASSERT_TRUE(UiTest::waitUntil([&] { return dialog->doneButton()->isEnabled(); }, 10000));
    QTest::keyClick(dialog->refererField(), Qt::Key_Return);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, aList);
    // The full count shows that the early Return neither lost nor split the list.
    EXPECT_EQ(posted[0].userInfo.at("urls").toArray().size(), list.size());
}

} // namespace
