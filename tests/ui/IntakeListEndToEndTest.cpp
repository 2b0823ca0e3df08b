// The list windows on the controller's own paths: an FTP folder's "Select" on the real engine against proftpd,
// and a long list added with the adding window, cancelled midway. The windows are driven as they show.
#include "MainWindowFixture.h"

#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "UI/Intake/FTPFileListController.h"
#include "UI/Intake/FtpFileListModel.h"
#include "UI/Intake/IntakeListDialogs.h"
#include "UI/Intake/KavoAddUrlsController.h"
#include "UI/Intake/KavoUrlListController.h"
#include "support/FtpPeer.h"
#include "support/TestData.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs `drive` with the first window of that class to show, once its showing has been handled.
template <class Window> class WhenShown : public QObject {
public:
    explicit WhenShown(std::function<void(Window*)> drive) : _drive(std::move(drive))
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && _drive)
            if (auto* window = qobject_cast<Window*>(watched))
                QTimer::singleShot(0, window, [window, drive = std::exchange(_drive, nullptr)] { drive(window); });
        return false;
    }

private:
    std::function<void(Window*)> _drive;
};

class IntakeListEndToEnd : public MainWindowTests::MainWindowFixture {
protected:
    IntakeListEndToEnd() { dialogs = DialogSides::of(lists); }
    ~IntakeListEndToEnd() override { quit(); }

    std::shared_ptr<IntakeListDialogs> lists = std::make_shared<IntakeListDialogs>(
        IntakeListDialogs::Seams{[this]() -> KavoCustomWindow* { return window(); }, [] { return Platform::Array{}; }});
};

TEST_F(IntakeListEndToEnd, SelectShowsTheFolderAndOnlyTheTickedFilesArrive)
{
    TestSupport::FtpPeer ftp;
    for (const char* name : {"one.bin", "two.bin", "three.bin"})
        ftp.putRandomFile(std::string("pub/") + name, 40 * 1024 + 7, name[1]);
    ASSERT_NO_FATAL_FAILURE(launchWithWindowOnTheEngine());
    prompt->answers.push_back({PromptAnswer::secondButton, false});
    std::string title;
    WhenShown<FTPFileListController> driver([&](FTPFileListController* list) {
        title = list->windowTitle().toStdString();
        QTableView* view = list->ftpFileView();
        for (int row = 0; row < view->model()->rowCount(); ++row)
            if (view->model()->index(row, FtpFileListModel::FilenameColumn).data().toString() == "two.bin") {
                const QPoint at =
                    view->visualRect(view->model()->index(row, FtpFileListModel::FilenameColumn)).center();
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            }
        QTest::mouseClick(list->btnDownload(), Qt::LeftButton);
    });
    ASSERT_TRUE(addTask({{"url", ftp.url("/pub")},
                         {"useAuthorization", true},
                         {"userName", ftp.user()},
                         {"userPassword", ftp.password()}}));

    const auto ended = [](const RVUrl::Ptr& task) {
        return task->stateValue() == TaskState::finished || task->stateValue() == TaskState::failed ||
               task->stateValue() == 11;
    };
    ASSERT_TRUE(TestSupport::runLoopUntil(
        [&] {
            const std::vector<RVUrl::Ptr> all = urlTasks();
            return all.size() == 3 && std::all_of(all.begin(), all.end(), ended);
        },
        60s));
    EXPECT_EQ(title, ftp.url("/pub"));
    for (const char* name : {"one.bin", "three.bin"}) {
        SCOPED_TRACE(name);
        const fs::path local = downloads() / "pub" / name;
        ASSERT_TRUE(fs::is_regular_file(local));
        EXPECT_EQ(TestSupport::FileSha256Hex(local), TestSupport::FileSha256Hex(ftp.root() + "/pub/" + name));
    }
    EXPECT_FALSE(fs::exists(downloads() / "pub" / "two.bin"));
    // The folder's own task stays.
    const std::vector<RVUrl::Ptr> all = urlTasks();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const RVUrl::Ptr& task) {
        return task->urlValue() == ftp.url("/pub") || task->urlValue() == ftp.url("/pub/");
    }));
}

TEST_F(IntakeListEndToEnd, ACancelledLongListStopsAfterTheUrlInProgress)
{
    ASSERT_NO_FATAL_FAILURE(launchWithWindow());
    KavoSettingsSingleton::setSettingObject(false, "ShowNewTaskWindow");
    // The cancel question is confirmed.
    prompt->answers.push_back({PromptAnswer::firstButton, false});
    Platform::Array urls;
    for (int i = 0; i < 250; ++i)
        urls.push_back("http://127.0.0.1:9/file" + std::to_string(i) + ".bin");

    WhenShown<KavoUrlListController> accept(
        [](KavoUrlListController* list) { QTest::mouseClick(list->btnDownload(), Qt::LeftButton); });
    int maximum = 0;
    int cancelledAt = -1;
    int last = 0;
    WhenShown<KavoAddUrlsController> cancelMidway([&](KavoAddUrlsController* adding) {
        QObject::connect(adding->progress(), &QProgressBar::valueChanged, adding, [&, adding](int value) {
            maximum = adding->progress()->maximum();
            last = value;
            if (value == 100 && cancelledAt < 0) {
                cancelledAt = value;
                QTest::mouseClick(adding->btnCancel(), Qt::LeftButton);
            }
        });
    });
    face().addFileListHandler({{"urls", urls}});
    ASSERT_TRUE(
        TestSupport::runLoopUntil([&] { return cancelledAt >= 0 && !isAddingTasks() && !lists->addingWindow(); }, 60s));
    EXPECT_EQ(maximum, 250);
    EXPECT_EQ(cancelledAt, 100);
    // The URL in progress when Cancel was pressed is the last one taken.
    EXPECT_GE(last, 100);
    EXPECT_LE(last, 101);
    EXPECT_EQ(prompt->messageKeys(), std::vector<std::string>{"msgCancelAdding"});
    EXPECT_TRUE(urlTasks().empty());
}

} // namespace
