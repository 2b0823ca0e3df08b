/*
 * Gives widget tests one QApplication in a throwaway home, plus helpers that show, wait, render
 * and compare pixels. The application is built on first use, and the environment is set before it,
 * because Qt reads the platform and folders from there. SetUp() installs the fixture's fakes as
 * the shared alert and file dialogs; TearDown() takes them out again and restores the light
 * palette, so tests sharing the application do not affect each other.
 */
#include "support/ui/UiFixture.h"

#include "Platform/UserDefaults.h"
#include "UI/Controls/Appearance.h"
#include "UI/Controls/CheckBoxEdgeStyle.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <cstdlib>
#include <memory>

namespace UiTest {

namespace {

// Null until makeScratchHome() fills it; destroying it at exit removes the folder from the disk.
std::unique_ptr<QTemporaryDir>& scratch()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

void makeScratchHome()
{
    scratch() = std::make_unique<QTemporaryDir>();
    const QString root = scratch()->path();
    const struct {
        const char* variable;
        const char* below;
    } folders[] = {
        {"HOME", ""},
        {"XDG_CONFIG_HOME", "/.config"},
        {"XDG_DATA_HOME", "/.local/share"},
        {"XDG_STATE_HOME", "/.local/state"},
        {"XDG_CACHE_HOME", "/.cache"},
        {"XDG_RUNTIME_DIR", "/runtime"},
    };
    // Each folder is created before its variable names it: with root "/tmp/x", XDG_CONFIG_HOME
    // becomes "/tmp/x/.config", and HOME is the root itself.
    for (const auto& f : folders) {
        const QString path = root + f.below;
        std::filesystem::create_directories(path.toStdString());
        qputenv(f.variable, path.toUtf8());
    }
    // The XDG rules want the runtime folder open to its owner alone, and Qt warns about one that
    // is not.
    std::filesystem::permissions((root + "/runtime").toStdString(), std::filesystem::perms::owner_all);
    std::filesystem::create_directories((root + "/Downloads").toStdString());
    Platform::UserDefaults::setStandardFile((root + "/.config/defaults.plist").toStdString());
}

} // namespace

QApplication& application()
{
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("LANG", "C.UTF-8");
        makeScratchHome();
        // QApplication keeps references to argc and argv, so they must live as long as it does;
        // hence the statics.
        static int argc = 1;
        static char name[] = "ui_tests";
        static char* argv[] = {name, nullptr};
        auto* created = new QApplication(argc, argv);
        CheckBoxEdgeStyle::install(*created);
        created->setPalette(Appearance::lightPalette());
        return created;
    }();
    return *app;
}

std::filesystem::path home()
{
    // Makes sure the scratch folder exists, as scratch() is null before the application is made.
    application();
    return scratch()->path().toStdString();
}

void setDark(bool dark)
{
    application().setPalette(dark ? Appearance::darkPalette() : Appearance::lightPalette());
}

bool showActive(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window, 2000);
}

bool waitUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QTest::qWait(5);
    // Asked once more, so a condition that came true during the last wait still counts.
    return done();
}

QImage grab(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Without DrawWindowBackground, areas the widget leaves unpainted keep the transparent fill.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Back to plain alpha, so a half-transparent red reads as red 255 with alpha 128, not as red
    // 128.
    return image.convertToFormat(QImage::Format_ARGB32);
}

::testing::AssertionResult pixelNear(const QImage& image, int x, int y, const QColor& expected, int tolerance)
{
    if (!image.valid(x, y))
        return ::testing::AssertionFailure()
               << "(" << x << ", " << y << ") lies outside the " << image.width() << "x" << image.height() << " image";
    const QColor actual = image.pixelColor(x, y);
    const int channels[4][2] = {{actual.red(), expected.red()},
                                {actual.green(), expected.green()},
                                {actual.blue(), expected.blue()},
                                {actual.alpha(), expected.alpha()}};
    // The first channel out of range decides: with tolerance 2, 253 passes for 255 and 252 fails.
    for (const auto& c : channels)
        if (std::abs(c[0] - c[1]) > tolerance)
            return ::testing::AssertionFailure()
                   << "pixel (" << x << ", " << y << ") is rgba(" << actual.red() << ", " << actual.green() << ", "
                   << actual.blue() << ", " << actual.alpha() << "), expected rgba(" << expected.red() << ", "
                   << expected.green() << ", " << expected.blue() << ", " << expected.alpha() << ")";
    return ::testing::AssertionSuccess();
}

void UiFixture::SetUp()
{
    application();
    setDark(false);
    AlertPresenter::setShared(&alerts);
    FileDialogs::setShared(&fileDialogs);
}

void UiFixture::TearDown()
{
    // The fakes are members of the fixture and die with it, so the shared pointers must be cleared
    // first.
    AlertPresenter::setShared(nullptr);
    FileDialogs::setShared(nullptr);
    setDark(false);
    // Windows a test left open must not take part in the next one.
    for (QWidget* w : QApplication::topLevelWidgets())
        w->hide();
    QCoreApplication::processEvents();
}

} // namespace UiTest
