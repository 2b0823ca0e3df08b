// Shows the log window over a task with a typical run's log (connections, a state and an error code, a line
// without a time), one line selected, light and dark, on a real X screen, and writes log-window-light.png and
// log-window-dark.png into the folder given as the only argument, for a person to look at. A check that the
// first row carries text in both columns makes the exit status non-zero when it fails.

#include "Model/Records/RVUrl.h"
#include "ScreenshotProgram.h"
#include "UI/Controls/Appearance.h"
#include "UI/Controls/CheckBoxEdgeStyle.h"
#include "UI/MainWindow/LogWindow/KavoLogWindowController.h"
#include "UI/MainWindow/LogWindow/LogTableModel.h"

#include <QtCore/QDateTime>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTableView>

#include <cstdio>

namespace {

struct Line {
    int second;
    int64_t order;
    const char* message;
    std::optional<int64_t> state;
    std::optional<int64_t> errCode;
    bool timed = true;
};

const Line lines[] = {
    {0, -1, "Download started: http://127.0.0.1/releases/kavo-3.2.tar.xz", {}, {}},
    {0, -1, "Resolving 127.0.0.1", {}, {}},
    {1, 0, "Connected to 127.0.0.1:8080", {}, {}},
    {1, 0, "HTTP/1.1 200 OK, 734003200 bytes, ranges accepted", {}, {}},
    {1, 1, "Connected to 127.0.0.1:8080", {}, {}},
    {2, 2, "Connected to 127.0.0.1:8080", {}, {}},
    {9, 2, "The server closed the connection", 11, 104},
    {9, 2, "Retrying in 5 seconds", {}, {}, false},
    {14, 2, "Connected to 127.0.0.1:8080", {}, {}},
    {38, 1, "Part finished", {}, {}},
    {41, -1, "Download paused", 6, {}},
};

RVTask::Ptr makeTask(Platform::ObjectContext& store)
{
    RVUrl::Ptr task = store.insertNewObject<RVUrl>(RVUrl::entityName);
    task->setUid(1);
    task->setTypeValue(0);
    task->setUrl("http://127.0.0.1/releases/kavo-3.2.tar.xz");
    const QDateTime start(QDate(2024, 12, 5), QTime(14, 3, 9, 120));
    for (const Line& line : lines) {
        KavoLogItem item(line.message, 0, false, line.state, line.errCode);
        item.setOrder(line.order);
        if (line.timed)
            item.setTime(Platform::Date(std::chrono::milliseconds(start.addSecs(line.second).toMSecsSinceEpoch())));
        task->addLogItem(item);
    }
    return task;
}

// Whether the row's cell, at the given column, holds pixels far from the row's own background.
bool hasText(const QImage& image, const QRect& cell)
{
    const QColor background = image.pixelColor(cell.right() - 1, cell.center().y());
    for (int x = cell.left(); x < cell.right(); ++x)
        for (int y = cell.top(); y < cell.bottom(); ++y) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.lightness() - background.lightness()) > 80)
                return true;
        }
    return false;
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
    const RVTask::Ptr task = makeTask(*store);
    for (bool dark : {false, true}) {
        app.setPalette(dark ? Appearance::darkPalette() : Appearance::lightPalette());
        KavoLogWindowController::Seams seams;
        seams.taskWithUID = [&task](uint32_t uid) { return uid == task->uidValue() ? task : nullptr; };
        KavoLogWindowController log(seams);
        log.window()->move(40, 40);
        log.showWindow();
        log.setTask(task);
        log.reloadLog();
        log.logTable()->selectRow(6);
        TestSupport::runLoopFor(std::chrono::milliseconds(400));
        QWidget& window = *log.window();
        const QImage image = Screenshots::grabFromScreen(window);
        const QString name = dark ? QStringLiteral("log-window-dark") : QStringLiteral("log-window-light");
        Screenshots::save(image, *folder, name);
        QTableView& table = *log.logTable();
        for (int column : {int(LogTableModel::dateColumn), int(LogTableModel::messageColumn)}) {
            const QRect cell = table.visualRect(table.model()->index(0, column))
                                   .translated(table.viewport()->mapTo(&window, QPoint(0, 0)));
            if (!hasText(image, cell))
                Screenshots::fail(name, QString("no text in column %1 of the first row").arg(column));
        }
    }
    return Screenshots::exitStatus();
}
