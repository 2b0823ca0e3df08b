// The dialog's fillings on their own, over the real parts: nothing an opening brought outlives the closing, the
// dialog is told to show a list once it is filled and to close for a task it does not edit, and the name line
// follows typing only while nothing else names the download.
#include "UI/Intake/NewTaskFilling.h"
#include "App/Intake/NewTaskDefaults.h"
#include "Model/Records/RVUrl.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/KavoCustomWindow.h"
#include "UI/Controls/KavoTextViewController.h"
#include "UI/Controls/TextFields.h"
#include "UI/Intake/NewTaskAddressFields.h"
#include "UI/Intake/NewTaskCredentialBox.h"
#include "UI/Intake/NewTaskFolderChoice.h"
#include "UI/Intake/NewTaskLayout.h"
#include "UI/Intake/NewTaskOptionsFields.h"
#include "UI/Intake/NewTaskTagField.h"

#include "support/QtEventLoop.h"
#include "support/TaskStoreFile.h"
#include "support/TempDir.h"
#include "support/ui/UiFixture.h"

#include <QtCore/QTimer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Platform::Dictionary;

// The filling takes the title bar by reference from window.titleBarView() while the fixture's
// members are being built, so the bar has to exist as soon as the window does; creating it in the
// constructor ensures that.
class TitledWindow : public KavoCustomWindow {
public:
    TitledWindow() { createTitleBar(); }
};

// Members are built in the order they are declared, and the filling is given the window's title
// bar and every part of the dialog, so it has to stay below them. A part moved under it would be
// handed over before its constructor had run.
class NewTaskFillingTest : public UiTest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // The standard defaults are shared by the whole process, so a saved entry or a recent
        // folder left by an earlier test could change what an opening fills in. Both are removed
        // before each test.
        Platform::UserDefaults::standardUserDefaults().removeObjectForKey(NewTaskDefaults::defaultsKey);
        Platform::UserDefaults::standardUserDefaults().removeObjectForKey("RecentFolders");
        context = TestSupport::openTaskStore(dir);
        ASSERT_TRUE(context);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(address.urlController()->view());
        column->addWidget(address.renameField());
        column->addWidget(address.nameField());
        column->addWidget(options.refererField());
        column->addWidget(&done);
        // As the dialog wires them.
        QObject::connect(&address, &NewTaskAddressFields::typed, &filling, &NewTaskFilling::showProposedName);
        // The lambda runs inside the emit, so told() reads the address field as it stands at that
        // moment and not as later steps leave it. That is what lets a test see whether the field
        // was filled before the signal.
        QObject::connect(&filling, &NewTaskFilling::listFilled, [this] { told("listFilled"); });
        QObject::connect(&filling, &NewTaskFilling::editRefused, [this] { told("editRefused"); });
    }

    // The signal and the address shown when it came.
    void told(const char* signal) { heard.emplace_back(signal, address.urlController()->getText().toStdString()); }

    // Inserts a record into the context without saving it, with a uid of its own: the counter is
    // raised first, so the first task gets 1. In these tests type 0 is the URL download that can
    // be edited, and type 1 is a kind the dialog turns away.
    RVUrl::Ptr task(int type)
    {
        RVUrl::Ptr task = context->insertNewObject<RVUrl>(RVUrl::entityName);
        task->setUid(Platform::Value(++lastUid));
        task->setTypeValue(type);
        task->setUrl("http://files.example/old.zip");
        task->setTargetFilePath(dir.pathOf("old.zip"));
        return task;
    }

    TestSupport::TempDir dir{"newtask-filling"};
    std::unique_ptr<Platform::ObjectContext> context;
    // Widgets below need the application first.
    QApplication& app = UiTest::application();
    TitledWindow window;
    NewTaskAddressFields address{&window};
    NewTaskOptionsFields options;
    NewTaskFolderChoice folders;
    NewTaskTagField tags;
    NewTaskCredentialBox credentials{NewTaskCredentialBox::Seams{}, window};
    NewTaskLayout layout{window, credentials};
    // The layout makes this button a child of the window, though it is a member and not a heap
    // object. Being declared after the window it is destroyed first and leaves its parent then, so
    // the window never tries to delete it.
    QPushButton done;
    NewTaskFilling filling{{address, options, folders, tags, credentials, layout, *window.titleBarView(), done}};
    // Signals in the order they came, each with the address shown. Nothing empties it but the
    // tests themselves, so one that checks several cases has to clear it between them.
    std::vector<std::pair<std::string, std::string>> heard;
    uint64_t lastUid = 0;
};

TEST_F(NewTaskFillingTest, NothingAnOpeningBroughtOutlivesTheClosingAndTheNextOpening)
{
    // Each way of opening is kept as a function and runs only in its turn in the loop, so the
    // edit's task is inserted after the earlier openings have been cleared.
    const struct {
        const char* name;
        std::function<void()> fill;
    } openings[] = {
        {"a request",
         [this] {
             const Dictionary params{{"url", "http://a.example/f.zip"}, {"cookie", "s=1"}, {"filename", "n.zip"}};
             filling.setDictParam(params);
             filling.initWithDictionaryParams(params);
         }},
        {"a list",
         [this] {
             filling.initWithListUrls({"http://a.example/1.zip", "http://b.example/2.zip"});
         }},
        {"an edit", [this] { filling.editTask(task(0)); }},
    };
    for (const auto& opening : openings) {
        SCOPED_TRACE(opening.name);
        filling.initParameters();
        opening.fill();
        // Guards against an empty pass: an opening has to leave a request, a list or an edited
        // task behind, or the checks after the clearing would hold without anything having been
        // cleared.
        ASSERT_TRUE(filling.dicParam() || !filling.listUrl().empty() || filling.editedTask());

        // Closing clears; the next opening starts from there.
        filling.clearFields();
        filling.initParameters();
        EXPECT_FALSE(filling.dicParam());
        EXPECT_TRUE(filling.listUrl().empty());
        EXPECT_FALSE(filling.editedTask());
        EXPECT_FALSE(filling.isEdit());
        EXPECT_TRUE(address.urlController()->getText().isEmpty());
        // Empty text is not enough. A field left disabled or read-only by a list or an edit would
        // meet the next new download with a line the user cannot type in, so these states are
        // checked along with the contents.
        EXPECT_TRUE(address.urlController()->textField()->isEnabled());
        EXPECT_FALSE(address.urlController()->textField()->isReadOnly());
        EXPECT_TRUE(address.renameField()->isEnabled());
        EXPECT_TRUE(address.renameField()->text().isEmpty());
        EXPECT_TRUE(options.refererField()->isEnabled());
        EXPECT_TRUE(folders.list()->isEnabled());
    }
}

TEST_F(NewTaskFillingTest, AListIsToldOnceFilledAndATaskOfAnotherKindIsRefused)
{
    using Told = std::vector<std::pair<std::string, std::string>>;
    // The expected address shows the order of work. The list's signal comes with "All selected
    // addresses" already in the field, while the refusal comes with the field still empty, so
    // nothing of the refused task was shown. A null task gives neither signal.
    const struct {
        const char* name;
        std::function<void()> fill;
        Told expected;
    } cases[] = {
        {"a list", [this] { filling.initWithListUrls({"http://a.example/1.zip"}); },
         Told{{"listFilled", "All selected addresses"}}},
        {"a URL download to edit", [this] { filling.editTask(task(0)); }, Told{}},
        {"a task of another kind", [this] { filling.editTask(task(1)); }, Told{{"editRefused", ""}}},
        {"no task", [this] { filling.editTask(nullptr); }, Told{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        filling.initParameters();
        c.fill();
        // No event loop runs between the filling and this check, so a list of one address has to
        // be told within the call itself. Comparing the whole vector also catches a signal sent
        // twice.
        EXPECT_EQ(heard, c.expected);
        // Emptied before clearFields() and not after it, so a signal sent by the clearing or by
        // the next initParameters() would turn up in the following case and fail it.
        heard.clear();
        filling.clearFields();
    }
}

TEST_F(NewTaskFillingTest, TheNameLineFollowsTypingOnlyWhileNothingElseNamesTheDownload)
{
    const struct {
        const char* name;
        std::function<void()> fill;
        std::string shown;
    } cases[] = {
        {"a new address", [this] { filling.setURL("http://a.example/f.zip"); }, "mine.zip"},
        {"a request's own name",
         [this] {
             const Dictionary params{{"url", "http://a.example/f.zip"}, {"filename", "named.zip"}};
             filling.setDictParam(params);
             filling.initWithDictionaryParams(params);
         },
         "named.zip"},
        {"a list", [this] { filling.initWithListUrls({"http://a.example/1.zip"}); }, "before"},
        {"an edit", [this] { filling.editTask(task(0)); }, "before"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        filling.initParameters();
        c.fill();
        // Puts a known text in the name line unless the opening already filled it, as a request
        // with "filename" does. A later "before" or "named.zip" then means the line was left
        // alone, and "mine.zip" means it was overwritten.
        if (address.nameField()->text().isEmpty())
            address.nameField()->setText("before");
        address.renameField()->setText("mine.zip");
        // What typing in either field asks for.
        filling.showProposedName();
        EXPECT_EQ(address.nameField()->text().toStdString(), c.shown);
        filling.clearFields();
    }
}

// A long list fills the dialog over several passes, Done waiting until it is whole; a clearing (the dialog's
// closing) ends the filling, which then tells nothing.
TEST_F(NewTaskFillingTest, ALongListFillsOverSeveralPassesWithDoneWaitingAndAClearingEndsIt)
{
    using Told = std::vector<std::pair<std::string, std::string>>;
    // Enough addresses to need more than one pass; the wait at the end of this test reckons with
    // 2048 a pass, which makes five passes for 10000.
    std::vector<std::string> urls;
    for (int i = 0; i < 10000; ++i)
        urls.push_back("http://a.example/" + std::to_string(i) + ".zip");
    filling.initParameters();
    filling.initWithListUrls(urls);
    EXPECT_TRUE(heard.empty()) << "the whole list in one pass";
    EXPECT_FALSE(done.isEnabled());
    // The remaining passes need the event loop, so it is run until the signal arrives. Only then
    // may Done be enabled again.
    ASSERT_TRUE(TestSupport::runLoopUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, (Told{{"listFilled", "All selected addresses"}}));
    EXPECT_TRUE(done.isEnabled());

    heard.clear();
    // The second filling is cleared before the loop has run again, so it is cut off while most of
    // the list is still to come.
    filling.initWithListUrls(urls);
    filling.clearFields();
    // Twice the passes the list took to fill.
    size_t passes = 0;
    // Each beat queues the next as a zero timer, giving a filling that was still alive the turns
    // of the loop it would need. With 10000 addresses the limit is 2 * (10000 / 2048 + 1) = 2 * (4
    // + 1) = 10: beats one to nine queue another, the tenth does not.
    std::function<void()> beat = [&] {
        if (++passes < 2 * (urls.size() / 2048 + 1))
            QTimer::singleShot(0, beat);
    };
    QTimer::singleShot(0, beat);
    ASSERT_TRUE(TestSupport::runLoopUntil([&] { return passes == 2 * (urls.size() / 2048 + 1); }));
    EXPECT_TRUE(heard.empty());
}

} // namespace
