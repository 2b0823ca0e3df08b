// Shows the task list with a row in each state (two of them selected, a finished image file as a thumbnail, a
// limited download's speed in orange), light and dark, on a real X screen, grabs it from the screen and writes
// task-list-light.png and task-list-dark.png into the folder given as the only argument, for a person to look at.
// A pixel check on the running row's progress bar makes the exit status non-zero when it fails.

#include "App/TaskList/ViewState.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Records/RVUrl.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "ScreenshotProgram.h"
#include "UI/Controls/Appearance.h"
#include "UI/Controls/CheckBoxEdgeStyle.h"
#include "UI/MainWindow/TaskList/TaskListManager.h"
#include "support/StorelessTasker.h"

#include <QtWidgets/QApplication>

#include <cstdio>
#include <fstream>

namespace {

struct Row {
    int state;
    const char* name;
    int64_t speed;
    uint32_t limit;
    // Why a failed row failed.
    const char* error = "The server refused the connection.";
};

const Row rows[] = {
    {2, "movie.mp4", 1'250'000, 0},
    {2, "limited.iso", 420'000, 300'000},
    {5, "queued.zip", 0, 0},
    {6, "paused.tar.gz", 0, 0},
    {8, "failed.bin", 0, 0},
    {11, "retry.dmg", 0, 0},
    {14, "finishing.pkg", 0, 0},
    {9, "picture.png", 0, 0},
    {9, "gone.pdf", 0, 0},
    {8, "nowrite.iso", 0, 0, "Download failed: Cannot write to the folder \"/srv/shared\" (Permission denied)"},
};

std::vector<RVTask::Ptr> makeTasks(Platform::ObjectContext& store, const QString& folder)
{
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(QColor(40, 160, 90));
    picture.save(folder + "/picture.png");
    std::vector<RVTask::Ptr> tasks;
    uint32_t uid = 1;
    for (const Row& row : rows) {
        RVUrl::Ptr task = store.insertNewObject<RVUrl>(RVUrl::entityName);
        task->setUid(uid);
        task->setTypeValue(0);
        task->setStateValue(row.state);
        task->setUrl(std::string("http://127.0.0.1/") + row.name);
        task->setTargetFilePath((folder + "/" + row.name).toStdString());
        task->setFileSizeValue(734'003'200);
        task->setLoadedSizeValue(row.state == 9 ? 734'003'200 : 250'000'000 + 40'000'000 * uid);
        task->setPriorityValue(uid - 1);
        task->setSpeedLimitValue(row.limit);
        task->setLoadSpeedValue(row.speed);
        if (row.state == 8 || row.state == 11)
            task->addLogItem(KavoLogItem(row.error, 0, true, row.state, 61));
        tasks.push_back(task);
        ++uid;
    }
    return tasks;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<QString> folder = Screenshots::outputFolder(argc, argv);
    if (!folder)
        return 2;
    QApplication app(argc, argv);
    CheckBoxEdgeStyle::install(app);
    QTemporaryDir scratch;
    auto store = Screenshots::openScratchStore(scratch.path());
    if (!store)
        return 1;
    const std::vector<RVTask::Ptr> tasks = makeTasks(*store, scratch.path());
    for (bool dark : {false, true}) {
        app.setPalette(dark ? Appearance::darkPalette() : Appearance::lightPalette());
        QWidget window;
        window.setAutoFillBackground(true);
        window.resize(640, int(std::size(rows)) * RVTaskView::rowHeight);
        const ViewState noView;
        KavoTasker noTasks = TestSupport::storelessTasker();
        KavoTagger noTags{{}};
        VisibleTasks rows(noTasks, noTags, noView);
        rows.loadTasks(tasks);
        TaskListManager list(rows, &window);
        list.taskList()->setGeometry(window.rect());
        list.reloadData();
        list.setSelectedTasks({3, 4});
        window.move(40, 40);
        window.show();
        TestSupport::runLoopFor(std::chrono::milliseconds(300));
        // A second sample shows the speeds, as the once-a-second refresh does.
        for (const RVTask::Ptr& task : tasks)
            list.updateTaskWithUid(task->uidValue(), false);
        TestSupport::runLoopFor(std::chrono::milliseconds(200));
        const QImage image = Screenshots::grabFromScreen(window);
        const QString name = dark ? QStringLiteral("task-list-dark") : QStringLiteral("task-list-light");
        Screenshots::save(image, *folder, name);
        // The running row's bar, full blue, at its left end.
        const QColor bar = image.pixelColor(74, 42);
        if (std::abs(bar.red() - 38) > 3 || std::abs(bar.green() - 120) > 3 || std::abs(bar.blue() - 245) > 3)
            Screenshots::fail(name, "the progress bar is " + bar.name() + ", not blue");
    }
    return Screenshots::exitStatus();
}
