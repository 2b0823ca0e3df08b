// The About box: its texts from the information dictionary, and the Help menu's item that opens it.

#include "MainWindowFixture.h"

#include "UI/Controls/Localized.h"
#include "UI/MainWindow/About/KavoAboutWindowController.h"
#include "UI/MainWindow/MainMenus.h"
#include "UI/MainWindow/MainWindowCommands.h"

#include <QtGui/QAction>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

using namespace UiTest;

namespace {

class AboutWindowTest : public UiFixture {};

TEST_F(AboutWindowTest, ShowsTheNameTheShortVersionThenTheBuildAndTheCopyrightOnWhite)
{
    // Made-up values, so the expected texts do not depend on the program's real version.
    KavoAboutWindowController about(
        {{"CFBundleName", "Kavo"}, {"CFBundleShortVersionString", "3.1"}, {"CFBundleVersion", "3107"}});
    about.initUI();
    EXPECT_EQ(about.lblKavo()->text(), "Kavo");
    EXPECT_EQ(about.lblVersion()->text(), "Version 3.1 (3107)");
    EXPECT_EQ(about.lblCopyright()->text(), Localized::text("copyright"));
    // Rules out that the look-up merely handed back its key, which the comparison above would not
    // notice.
    EXPECT_NE(about.lblCopyright()->text(), "copyright");

    // Drawn under the dark palette, so white at the two points below cannot have come from the
    // light look's colours.
    setDark(true);
    const QImage image = grab(about.window());
    setDark(false);
    EXPECT_TRUE(pixelNear(image, 3, image.height() / 2, Qt::white));
    EXPECT_TRUE(pixelNear(image, image.width() - 4, 3, Qt::white));

    ASSERT_TRUE(showActive(about.window()));
    QTest::keyClick(about.window(), Qt::Key_Escape);
    EXPECT_FALSE(about.window()->isVisible());
}

using AboutMenuTest = MainWindowTests::MainWindowFixture;

TEST_F(AboutMenuTest, TheItemOpensOneWindowCentredOnceAndFilledAtEachShowing)
{
    launchWithWindow();
    MainMenus& menus = controller->commands()->menus();
    // Stands in for opening the menu: the signal goes out before the item's enabled state is
    // checked.
    emit menus.helpMenu().aboutToShow();
    QAction* item = menus.item(QStringLiteral("miAbout"));
    ASSERT_TRUE(item->isEnabled());

    item->trigger();
    KavoAboutWindowController* about = controller->commands()->aboutWindowController();
    ASSERT_TRUE(about);
    QWidget* window = about->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
    const QString version = about->lblVersion()->text();
    EXPECT_TRUE(version.startsWith(QStringLiteral("Version "))) << version.toStdString();

    window->close();
    // Off centre by 40 and 30 pixels, so that centring the window a second time would show as a
    // changed position.
    window->move(window->pos() + QPoint(40, 30));
    const QPoint moved = window->pos();
    // Emptied, so the version can only be back after the second trigger if that showing filled it
    // in again.
    about->lblVersion()->clear();
    item->trigger();
    // The same controller serves both showings; a new one would also bring a new window.
    EXPECT_EQ(controller->commands()->aboutWindowController(), about);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), moved);
    EXPECT_EQ(about->lblVersion()->text(), version);
}

} // namespace
