// The help buttons of the compact and log windows open the program's help page, in either look.

#include "support/ui/UiFixture.h"

#include "UI/Controls/ProgramInfo.h"
#include "UI/MainWindow/CompactWindowController.h"
#include "UI/MainWindow/LogWindow/KavoLogWindowController.h"

#include <QtCore/QMimeData>
#include <QtGui/QDesktopServices>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>

#include <functional>

using namespace UiTest;

namespace {

// Catches what the desktop would be asked to open.
class PageRecorder : public QObject {
    Q_OBJECT
public:
    // Cleared before each window's turn, so a list of exactly one address later also shows that
    // the click asked once.
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

class HelpButtonsTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // QDesktopServices calls the slot by its name, so open() must stay a slot taking a QUrl.
        // Only https is caught: a help address with another scheme would go past the recorder to
        // the desktop.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &pages, "open");
    }
    void TearDown() override
    {
        // The registration is process-wide while pages lives only as long as this fixture, so it
        // is withdrawn here.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        UiFixture::TearDown();
    }

    PageRecorder pages;
};

TEST_F(HelpButtonsTest, EachWindowsHelpButtonOpensTheHelpPage)
{
    const QUrl help = ProgramInfo::addressForKey(ProgramInfo::infoDictionary(), "KavoHelpURL");
    ASSERT_FALSE(help.isEmpty());
    CompactWindowController compact(
        {[](const QMimeData&) { return false; }, [](const QMimeData&) { return false; }, {}, {}, {}});
    KavoLogWindowController log({});
    const struct {
        const char* name;
        QWidget* window;
        QAbstractButton* button;
    } windows[] = {
        {"compact window", compact.window(), compact.btnHelp()},
        {"log window", log.window(), log.helpButton()},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        pages.opened.clear();
        // The lines below use the button without a further check, so a null one must end the test.
        ASSERT_TRUE(w.button);
        ASSERT_TRUE(showActive(w.window));
        EXPECT_TRUE(w.button->isVisible());
        QTest::mouseClick(w.button, Qt::LeftButton);
        // The whole list is compared, so no request, a second one or another address all fail.
        EXPECT_EQ(pages.opened, QList<QUrl>{help});
        // The window stays, with its keys.
        EXPECT_TRUE(w.window->isVisible());
        EXPECT_FALSE(w.button->hasFocus());
        w.window->hide();
    }
}

} // namespace

#include "HelpButtonsTest.moc"
