// Shows the About box on a real X screen, light and dark, and writes about-<look>.png into the folder given as
// the only argument, for a person to look at.

#include "Platform/UserDefaults.h"
#include "UI/Controls/Appearance.h"
#include "UI/MainWindow/KavoAboutWindowController.h"
#include "UI/MainWindow/ProgramInfo.h"
#include "support/QtEventLoop.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder for the PNGs>\n", argv[0]);
        return 2;
    }
    QTemporaryDir scratch;
    qputenv("HOME", scratch.path().toUtf8());
    Platform::UserDefaults::setStandardFile((scratch.path() + "/defaults.plist").toStdString());
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    int failures = 0;
    for (bool dark : {false, true}) {
        app.setPalette(dark ? Appearance::darkPalette() : Appearance::lightPalette());
        KavoAboutWindowController about(ProgramInfo::infoDictionary());
        about.initUI();
        QWidget* window = about.window();
        window->show();
        window->raise();
        TestSupport::runLoopFor(std::chrono::milliseconds(300));
        const QPoint at = window->mapToGlobal(QPoint(0, 0));
        const QImage image = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, at.x(), at.y(), window->width(), window->height())
                                 .toImage();
        const QString name = QStringLiteral("about-") + (dark ? "dark" : "light");
        if (image.isNull() || !image.save(folder + "/" + name + ".png")) {
            std::fprintf(stderr, "%s: not saved\n", qPrintable(name));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
