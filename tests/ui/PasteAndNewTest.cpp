// Addresses handed over as a person does it: pasted into the URL field, Return in it, and File > New. Several
// addresses reach the dialogs each on its own and are never glued into one, a long list whole and in order, and
// nothing is downloaded before the dialog's OK; an empty field's Return opens the dialog empty; a single address the
// field adds at once has its row selected and scrolled into view.
#include "MainWindowFixture.h"
#include "TaskListRows.h"

#include "App/Seams/NewTaskDialogSide.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Store/KavoTasker.h"
#include "UI/Controls/TextFields.h"
#include "UI/MainWindow/MainMenus.h"
#include "UI/MainWindow/MainWindowCommands.h"
#include "UI/MainWindow/MainWindowPanes.h"

#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtTest/QTest>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <set>

namespace MainWindowTests {
namespace {

// The dialogs as a person who reads them: every entry of a URL list ticked, and each opening of the new-download
// dialog recorded with its addresses (its URL, or its list), then left without OK.
class RecordingDialogSide : public NewTaskDialogSide, public UrlListSide {
public:
    void initParameters() override
    {
        _url.clear();
        _list.clear();
    }
    void setURL(const std::string& url) override { _url = url; }
    void initWithListUrls(const std::vector<std::string>& urls) override { _list = urls; }
    void showNewTaskWindow(const std::string&) override
    {
        if (!_list.empty())
            openings.push_back(_list);
        else
            openings.push_back(_url.empty() ? std::vector<std::string>{} : std::vector<std::string>{_url});
    }
    std::optional<UrlListChoice> runUrlList(Platform::Array entries, const std::string& referrer) override
    {
        UrlListChoice choice{{}, referrer};
        for (const Platform::Value& entry : entries) {
            Platform::Dictionary ticked = entry.toDictionary();
            ticked["Valid"] = true;
            choice.validUrlList.emplace_back(std::move(ticked));
        }
        return choice;
    }

    std::vector<std::vector<std::string>> openings;

private:
    std::string _url;
    std::vector<std::string> _list;
};

class PasteAndNewTest : public MainWindowFixture {
protected:
    PasteAndNewTest() { dialogs = DialogSides::of(*recording); }
    ~PasteAndNewTest() override { quit(); }

    enum class Step { Paste, Return, New };

    void perform(Step step)
    {
        KavoUrlTextField* field = window()->urlTextControl();
        switch (step) {
        case Step::Paste:
            field->setFocus();
            QTest::keySequence(field, QKeySequence::Paste);
            break;
        case Step::Return:
            QTest::keyClick(field, Qt::Key_Return);
            break;
        case Step::New: {
            // As the menu is opened and its item clicked.
            MainMenus& menus = controller->commands()->menus();
            emit menus.fileMenu().aboutToShow();
            QAction* item = menus.item(QStringLiteral("mmiNewTask"));
            ASSERT_TRUE(item->isEnabled());
            item->trigger();
            emit menus.fileMenu().aboutToHide();
            break;
        }
        }
        AppTests::drainEvents();
    }

    std::set<uint32_t> taskUids() const
    {
        std::set<uint32_t> uids;
        for (const RVTask::Ptr& task : face().tasker()->allTask())
            uids.insert(task->uidValue());
        return uids;
    }

    QListView* list() const { return qobject_cast<QListView*>(controller->taskManager()->view()); }

    std::shared_ptr<RecordingDialogSide> recording = std::make_shared<RecordingDialogSide>();
};

TEST_F(PasteAndNewTest, SeveralAddressesReachTheDialogsEachOnItsOwnAndNothingIsAddedBeforeOK)
{
    launchWithWindow();
    ASSERT_TRUE(UiTest::showActive(window()));
    using enum Step;
    using Openings = std::vector<std::vector<std::string>>;
    struct Case {
        const char* name;
        std::string clipboard;
        std::vector<Step> steps;
        // The field's text right after the paste; null when nothing is pasted.
        const char* pasted;
        // Each opening of the new-download dialog with its addresses.
        Openings opened;
        std::vector<std::string> added; // the new tasks' addresses, sorted
    };
    // A long list, pasted with every link twice: the list window and the dialog get each once, in the first order.
    std::string longText;
    std::vector<std::string> longList;
    for (int i = 0; i < 3000; ++i)
        longList.push_back("http://127.0.0.1/long/f" + std::to_string((i * 7919) % 3000) + ".bin");
    for (const std::string& url : longList)
        longText += url + "\n" + url + "\n";
    const Case cases[] = {
        {"two pasted, then Return",
         "http://127.0.0.1/one/a.zip\nhttp://127.0.0.1/one/b.zip",
         {Paste, Return},
         "",
         {{"http://127.0.0.1/one/a.zip", "http://127.0.0.1/one/b.zip"}, {}},
         {}},
        {"Return in the empty field", "http://127.0.0.1/two/c.zip", {Return}, nullptr, {{}}, {}},
        {"Return in the empty field, several on the clipboard",
         "http://127.0.0.1/three/d.zip\nhttp://127.0.0.1/three/e.zip",
         {Return},
         nullptr,
         {{}},
         {}},
        // The field's own Return adds a single address at once.
        {"one pasted, then Return",
         "http://127.0.0.1/four/f.zip",
         {Paste, Return},
         "http://127.0.0.1/four/f.zip",
         {},
         {"http://127.0.0.1/four/f.zip"}},
        {"one copied with its line end, then Return",
         "http://127.0.0.1/seven/k.zip\n",
         {Paste, Return},
         "http://127.0.0.1/seven/k.zip",
         {},
         {"http://127.0.0.1/seven/k.zip"}},
        {"New, several on the clipboard one a line",
         "http://127.0.0.1/five/g.zip\r\n  http://127.0.0.1/five/h.zip\n\nftp://127.0.0.1/five/i.iso\n",
         {New},
         nullptr,
         {{"http://127.0.0.1/five/g.zip", "http://127.0.0.1/five/h.zip", "ftp://127.0.0.1/five/i.iso"}},
         {}},
        {"New, one on the clipboard",
         "http://127.0.0.1/six/j.zip",
         {New},
         nullptr,
         {{"http://127.0.0.1/six/j.zip"}},
         {}},
        {"New, nothing on the clipboard", "", {New}, nullptr, {{}}, {}},
        {"a long list pasted", longText, {Paste}, "", {longList}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KavoUrlTextField* field = window()->urlTextControl();
        field->clear();
        list()->clearSelection();
        recording->openings.clear();
        const std::set<uint32_t> before = taskUids();
        QGuiApplication::clipboard()->setText(QString::fromStdString(c.clipboard));
        for (Step step : c.steps) {
            ASSERT_NO_FATAL_FAILURE(perform(step));
            if (step == Paste) {
                EXPECT_EQ(field->text().trimmed(), c.pasted);
            }
        }
        EXPECT_TRUE(field->text().isEmpty());

        // What the dialogs were given, and the new tasks added, shown and selected; nothing more after that.
        std::vector<uint32_t> added;
        const auto settled = [&] {
            added.clear();
            for (uint32_t uid : taskUids())
                if (!before.contains(uid))
                    added.push_back(uid);
            std::vector<uint32_t> selected = controller->selectedTasksUids();
            std::sort(selected.begin(), selected.end());
            return recording->openings.size() >= c.opened.size() && added.size() >= c.added.size() &&
                   (added.empty() || selected == added);
        };
        EXPECT_TRUE(UiTest::waitUntil(settled, 10000));
        AppTests::drainEvents();
        settled();
        EXPECT_EQ(recording->openings, c.opened);
        std::vector<std::string> urls;
        for (uint32_t uid : added)
            urls.push_back(taskWithUid(uid)->urlValue());
        std::sort(urls.begin(), urls.end());
        EXPECT_EQ(urls, c.added);
        EXPECT_TRUE(prompt->asked.empty());
    }
}

TEST_F(PasteAndNewTest, ANewDownloadsRowIsScrolledIntoView)
{
    launchWithWindow();
    ASSERT_TRUE(UiTest::showActive(window()));
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(addTask({{"url", "http://127.0.0.1/many/" + std::to_string(i) + ".zip"}}));
    face().visibleTasks().applyFilter();
    ASSERT_TRUE(UiTest::waitUntil([&] { return taskRows(*controller).rowCount() == 30; }));
    list()->clearSelection();
    list()->scrollToTop();

    QGuiApplication::clipboard()->setText("http://127.0.0.1/many/new.zip");
    perform(Step::Paste);
    perform(Step::Return);
    ASSERT_TRUE(UiTest::waitUntil([&] { return controller->selectedTasksUids().size() == 1; }, 10000));
    const RVUrl::Ptr task = taskWithUid(controller->selectedTasksUids().front());
    ASSERT_TRUE(task);
    EXPECT_EQ(task->urlValue(), "http://127.0.0.1/many/new.zip");
    const QModelIndex row = list()->selectionModel()->selectedIndexes().value(0);
    // Below the first screenful, so only scrolling shows it.
    ASSERT_GT(row.row(), list()->viewport()->height() / RVTaskView::rowHeight);
    EXPECT_TRUE(list()->viewport()->rect().contains(list()->visualRect(row)));
}

} // namespace
} // namespace MainWindowTests
