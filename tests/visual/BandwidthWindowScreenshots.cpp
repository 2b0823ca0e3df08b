// Shows the bandwidth window after a few minutes of a download whose speed rises, wavers and drops, on a real X
// screen, grabs it from the screen and writes bandwidth-window.png into the folder given as the only argument,
// with the application icon showing a download speed (icon-speed.png), for a person to look at. A pixel check
// on the newest bar makes the exit status non-zero when it fails.

#include "Model/Records/KavoModel.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "UI/MainWindow/BandwidthViews.h"
#include "UI/MainWindow/KavoSpeedWindowController.h"
#include "support/QtEventLoop.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

#include <cmath>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder for the PNGs>\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    QTemporaryDir scratch;
    std::string error;
    auto store = Platform::ObjectContext::open(scratch.filePath("Kavo3Data.storedata").toStdString(),
                                               KavoModel::model(), Platform::StoreOptions::standard(), &error);
    if (!store) {
        std::fprintf(stderr, "no store: %s\n", error.c_str());
        return 1;
    }
    RVUrl::Ptr task = store->insertNewObject<RVUrl>(RVUrl::entityName);
    task->setUid(1);
    task->setStateValue(TaskState::downloading);

    QImage icon;
    KavoSpeedWindowController::Seams seams;
    seams.allTasks = [task] { return std::vector<RVTask::Ptr>{task}; };
    seams.setApplicationIconImage = [&icon](const QImage& image) { icon = image; };
    KavoSpeedWindowController speed(seams);
    for (int second = 0; second < 200; ++second) {
        const double wave = 1'100'000 + 350'000 * std::sin(second / 6.0) + 120'000 * std::sin(second * 1.7);
        const double ramp = std::min(1.0, second / 20.0);
        task->setLoadSpeedValue(second > 190 ? 0 : int64_t(wave * ramp));
        speed.speedUpdate();
        if (second == 185 && !icon.save(folder + "/icon-speed.png"))
            std::fprintf(stderr, "could not write the icon\n");
    }
    task->setLoadSpeedValue(1'250'000);
    speed.speedUpdate();

    QWidget* window = speed.window();
    window->move(40, 40);
    speed.showWindow();
    TestSupport::runLoopFor(std::chrono::milliseconds(400));
    const QPoint at = window->mapToGlobal(QPoint(0, 0));
    const QImage image = window->screen()
                             ->grabWindow(0, at.x(), at.y(), window->width(), window->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    int failures = 0;
    if (!image.save(folder + "/bandwidth-window.png")) {
        std::fprintf(stderr, "could not write the PNG\n");
        ++failures;
    }
    // The newest bar, laid out when the window showed, stands on the bottom edge 5 px left of the graph's end.
    const int graphRight = window->width() - RVBackBandwidthView::statsWidth;
    const QColor bar = image.pixelColor(graphRight - 7, window->height() - 1);
    if (bar != BandwidthBarsView::barColor) {
        std::fprintf(stderr, "the newest bar is %s, not blue\n", qPrintable(bar.name()));
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
