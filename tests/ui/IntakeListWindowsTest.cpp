/*
 * Drives the URL list, the FTP list and the adding window with real mouse and key events and
 * checks both what they show and what the calls that open them answer. Those calls block in an
 * event loop until their window ends, so a test first queues its steps with `whenShown` and then
 * makes the call. The queued steps look the window up through `side`, which has one only during
 * the call, and they must end it or the call would not return. Assertions after the call then read
 * the choice: a filled answer for Download, an empty optional for every other way out.
 */
#include "support/ui/UiFixture.h"

#include "UI/Controls/KavoCustomWindow.h"
#include "UI/Intake/FTPFileListController.h"
#include "UI/Intake/FileKindIcon.h"
#include "UI/Intake/FtpFileListModel.h"
#include "UI/Intake/IntakeListDialogs.h"
#include "UI/Intake/KavoAddUrlsController.h"
#include "UI/Intake/KavoUrlListController.h"
#include "UI/Intake/UrlListModel.h"

#include <QtCore/QTimer>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QStandardItemModel>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>

#include <functional>
#include <memory>
#include <optional>

using namespace UiTest;

namespace {

// The first and third link are the same, so the list shows three rows: a.zip, b.mp4 and c.zip at
// rows 0, 1 and 2. Row numbers and title counts in the tests rest on this.
Platform::Array links()
{
    return {Platform::Dictionary{{"url", "http://127.0.0.1/a.zip"}},
            Platform::Dictionary{{"url", "http://127.0.0.1/b.mp4"}},
            Platform::Dictionary{{"url", "http://127.0.0.1/a.zip"}},
            Platform::Dictionary{{"url", "http://127.0.0.1/c.zip"}}};
}

// One group matches b.mp4 and the other matches none of the links, which gives the filter box an
// entry with a count of 0. The zips belong to neither group.
Platform::Array groups()
{
    return {Platform::Dictionary{{"description", "video"}, {"extensions", Platform::Array{"mp4"}}},
            Platform::Dictionary{{"description", "music"}, {"extensions", Platform::Array{"mp3"}}}};
}

// An item view takes a double click only on the cell that was pressed last, hence the plain click
// first. Both go to the viewport because `visualRect` answers in viewport coordinates.
void doubleClickRow(QTableView* view, int row)
{
    const QRect cell = view->visualRect(view->model()->index(row, 2));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

// `side` is built together with the fixture, before `SetUp` has made the main window. It is
// declared after `mainWindow` and so is destroyed before it.
class IntakeListWindows : public UiFixture {
protected:
    // Runs `drive` once the side's loop runs, that is once the window shows.
    static void whenShown(std::function<void()> drive) { QTimer::singleShot(0, qApp, std::move(drive)); }

    void SetUp() override
    {
        UiFixture::SetUp();
        mainWindow = std::make_unique<KavoCustomWindow>();
    }

    std::unique_ptr<KavoCustomWindow> mainWindow;
    // The parent is given as a function and not as a pointer: at this point `mainWindow` is still
    // null, and the lambda reads it only when called.
    IntakeListDialogs side{{[this] { return mainWindow.get(); }, groups}};
};

// The ticks go 3, 0, 2, 1: all at the start, none after Deselect All, both zips after the search,
// and a.zip alone once the double click has unticked c.zip. Download then answers with that last
// state.
TEST_F(IntakeListWindows, TheTickedLinksGoOutOnDownload)
{
    mainWindow->resize(800, 600);
    ASSERT_TRUE(showActive(mainWindow.get()));
    // A failed ASSERT inside the queued lambda leaves only the lambda, not the test. This flag
    // tells the test afterwards whether the steps got past finding their window.
    bool driven = false;
    whenShown([&] {
        KavoUrlListController* window = side.urlListWindow();
        ASSERT_TRUE(window);
        driven = true;
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(mainWindow->modalWnd(), window);
        // Four links went in, but the repeated a.zip gets no second row.
        EXPECT_EQ(window->fileView()->model()->rowCount(), 3);
        EXPECT_EQ(window->windowTitle(), "Selected 3 of 3");
        // A group without a link is there but cannot be chosen.
        auto* items = qobject_cast<QStandardItemModel*>(window->filters()->model());
        ASSERT_EQ(window->filters()->count(), 3);
        EXPECT_EQ(window->filters()->itemText(2), "Music (0)");
        EXPECT_FALSE(items->item(2)->isEnabled());

        // With nothing ticked there is nothing to download, so Download goes off. Of the two menu
        // commands only the one that would still change something stays on.
        QTest::mouseClick(window->btnDeselectAll(), Qt::LeftButton);
        EXPECT_FALSE(window->btnDownload()->isEnabled());
        EXPECT_TRUE(window->miSelectAll()->isEnabled());
        EXPECT_FALSE(window->miDeselectAll()->isEnabled());
        // The search ticks the zips; a double click on the second zip unticks it again.
        window->filter()->setFocus();
        // Typed in capitals to show that the search ignores case: "ZIP" must match ".zip". Nothing
        // was ticked before, so the two ticks in the title come from the search alone.
        QTest::keyClicks(window->filter(), "ZIP");
        QTest::keyClick(window->filter(), Qt::Key_Return);
        EXPECT_EQ(window->windowTitle(), "Selected 2 of 3");
        EXPECT_TRUE(side.urlListWindow()) << "Return in the search field must not download";
        doubleClickRow(window->fileView(), 2);
        EXPECT_EQ(window->windowTitle(), "Selected 1 of 3");
        QTest::mouseClick(window->btnDownload(), Qt::LeftButton);
    });
    // Blocks until the queued click on Download ends the window. The lambda may therefore hold the
    // test's locals by reference.
    const std::optional<UrlListSide::UrlListChoice> choice = side.runUrlList(links(), "http://127.0.0.1/page");
    ASSERT_TRUE(driven);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->referrer, "http://127.0.0.1/page");
    // The answer holds the unticked links too, once each and in list order. What was chosen stands
    // in each entry's "Valid", so a caller must read that flag and not just take the whole list.
    ASSERT_EQ(choice->validUrlList.size(), 3u);
    const std::vector<std::pair<std::string, bool>> expected{
        {"http://127.0.0.1/a.zip", true}, {"http://127.0.0.1/b.mp4", false}, {"http://127.0.0.1/c.zip", false}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(choice->validUrlList[i]["url"].toString(), expected[i].first);
        EXPECT_EQ(choice->validUrlList[i]["Valid"].toBool(), expected[i].second);
    }
    // Once the call is back, neither `side` nor the main window may still hold the ended window.
    EXPECT_FALSE(side.urlListWindow());
    EXPECT_FALSE(mainWindow->modalWnd());
}

// Each way out is tried on both lists and must give an empty optional. That differs from a filled
// answer in which nothing is ticked.
TEST_F(IntakeListWindows, CancelEscapeOrClosingChoosesNothing)
{
    const struct {
        const char* name;
        std::function<void(QWidget* window, QPushButton* cancel)> end;
    } cases[] = {
        {"Cancel", [](QWidget*, QPushButton* cancel) { QTest::mouseClick(cancel, Qt::LeftButton); }},
        {"Escape", [](QWidget* window, QPushButton*) { QTest::keyClick(window, Qt::Key_Escape); }},
        {"closed", [](QWidget* window, QPushButton*) { window->close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The window and its Cancel button are looked up inside the lambda, since they do not
        // exist yet when it is queued.
        whenShown([&] { c.end(side.urlListWindow(), side.urlListWindow()->btnCancel()); });
        EXPECT_FALSE(side.runUrlList(links(), ""));
        whenShown([&] { c.end(side.ftpListWindow(), side.ftpListWindow()->btnCancel()); });
        EXPECT_FALSE(side.chooseFtpFiles("ftp://127.0.0.1/pub", {Platform::Dictionary{{"filename", "a"}}}));
    }
}

// The application's quit ends a list's loop too, with the application's exit status (non-zero when quitting lost
// changes): that is no Download, whatever the status.
TEST_F(IntakeListWindows, AQuitWhileAListShowsChoosesNothing)
{
    // Each entry wraps a blocking call and reduces its answer to whether there was a choice, so
    // both lists go through the same quit below.
    const struct {
        const char* name;
        std::function<bool()> chooses;
    } cases[] = {
        {"the URL list", [this] { return side.runUrlList(links(), "").has_value(); }},
        {"the FTP list",
         [this] {
             return side.chooseFtpFiles("ftp://127.0.0.1/pub", {Platform::Dictionary{{"filename", "a"}}}).has_value();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Three states are needed: still empty means the list never ran or never came back, false
        // means it came back without a choice.
        std::optional<bool> chose;
        // As in the program, the list runs from the main loop and the quit comes while it shows.
        QTimer::singleShot(0, qApp, [&] {
            // Queued before the list starts its own loop, so it fires inside that loop. Status 1
            // is also the value of `QDialog::Accepted`: an answer taken from the loop's result
            // alone would pass for a Download.
            whenShown([] { QCoreApplication::exit(1); });
            chose = c.chooses();
        });
        // The exit ends the list's loop and this outer one alike, and the status must arrive here
        // unchanged.
        EXPECT_EQ(QCoreApplication::exec(), 1);
        ASSERT_TRUE(chose.has_value());
        EXPECT_FALSE(*chose);
    }
}

// A long list fills while the window shows: Download, Return and the tick commands wait for its whole, and a
// window closed before that leaves nothing of the fill behind.
TEST_F(IntakeListWindows, ALongListIsChosenOnlyWholeAndClosingMidFillEndsTheFill)
{
    // Large enough that the list is still incomplete when the queued steps run; the row count
    // check below depends on that.
    constexpr size_t count = 20000;
    Platform::Array many;
    for (size_t i = 0; i < count; ++i)
        many.push_back(Platform::Dictionary{{"url", "http://127.0.0.1/f" + std::to_string(i) + ".zip"}});
    const struct {
        const char* name;
        bool waitForTheWhole;
    } cases[] = {{"Download once whole", true}, {"closed mid-fill", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        whenShown([&] {
            KavoUrlListController* window = side.urlListWindow();
            ASSERT_TRUE(window);
            // A failed check still ends the window: the test goes on to the next case.
            EXPECT_LT(size_t(window->fileView()->model()->rowCount()), count);
            // The search field is held back as well, because a search sets ticks and would miss
            // the rows still to come.
            for (QWidget* command : std::initializer_list<QWidget*>{window->btnDownload(), window->btnSelectAll(),
                                                                    window->btnDeselectAll(), window->filter()})
                EXPECT_FALSE(command->isEnabled());
            // Return chooses nothing yet: closed next, the window answers no choice.
            QTest::keyClick(window, Qt::Key_Return);
            // The mid-fill case closes here, with the Return above already sent. If that key had
            // counted as Download, the call would answer a choice and the check on `choice` would
            // fail.
            if (!c.waitForTheWhole) {
                window->close();
                return;
            }
            // Download coming on marks the end of the fill, so the full row count and a Return
            // that chooses hold only after this wait.
            EXPECT_TRUE(waitUntil([&] { return window->btnDownload()->isEnabled(); }, 60000));
            EXPECT_EQ(size_t(window->fileView()->model()->rowCount()), count);
            EXPECT_TRUE(window->btnDeselectAll()->isEnabled());
            QTest::keyClick(window, Qt::Key_Return);
        });
        const std::optional<UrlListSide::UrlListChoice> choice = side.runUrlList(many, "");
        // Whatever of the fill would still wait has its pass now that the window is gone.
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
        EXPECT_FALSE(side.urlListWindow());
        // Only the case that waited has a choice; the flag serves as the expected result too.
        ASSERT_EQ(choice.has_value(), c.waitForTheWhole);
        if (choice) {
            ASSERT_EQ(choice->validUrlList.size(), count);
            // Numbering starts at 0, so the last of 20000 links is f19999. Finding it at the end
            // shows that the tail of the fill arrived and kept its place.
            EXPECT_EQ(choice->validUrlList.back()["url"].toString(), "http://127.0.0.1/f19999.zip");
        }
    }
}

// All files start ticked. The double click unticks row 1, so the answer is true, false, true: one
// value for each file, matched to the input by position and not by name.
TEST_F(IntakeListWindows, TheFtpListAnswersItsTicksInListOrder)
{
    const Platform::Array files{Platform::Dictionary{{"filename", "one.bin"}, {"size", int64_t(10)}},
                                Platform::Dictionary{{"filename", "two.bin"}, {"size", int64_t(20)}},
                                Platform::Dictionary{{"filename", "three.bin"}, {"size", int64_t(30)}}};
    whenShown([&] {
        FTPFileListController* window = side.ftpListWindow();
        ASSERT_TRUE(window);
        // The address serves as the title just as it was passed, with its space unescaped.
        EXPECT_EQ(window->windowTitle(), "ftp://127.0.0.1/pub dir");
        doubleClickRow(window->ftpFileView(), 1);
        QTest::keyClick(window, Qt::Key_Return);
    });
    // The optional is compared with a plain vector, so an answer without a choice fails here as
    // well.
    EXPECT_EQ(side.chooseFtpFiles("ftp://127.0.0.1/pub dir", files), (std::vector<bool>{true, false, true}));
}

// Return presses the button that holds the focus, else Download, in both list windows: Cancel tabbed to is Cancel.
TEST_F(IntakeListWindows, ReturnPressesTheFocusedButtonElseDownload)
{
    // Neither list offers a choice to untick here: the cases differ only in which window is open
    // and where the focus is.
    const Platform::Array files{Platform::Dictionary{{"filename", "one.bin"}, {"size", int64_t(10)}}};
    const struct {
        const char* name;
        bool ftp;
        bool cancelFocused;
    } cases[] = {{"links, the list focused", false, false},
                 {"links, Cancel focused", false, true},
                 {"FTP files, the list focused", true, false},
                 {"FTP files, Cancel focused", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        whenShown([&] {
            // The two window types share the base `ChoiceWindow`. The casts give both branches of
            // the conditional that one type, so the steps below serve either window.
            ChoiceWindow* window = c.ftp ? static_cast<ChoiceWindow*>(side.ftpListWindow())
                                         : static_cast<ChoiceWindow*>(side.urlListWindow());
            ASSERT_TRUE(window);
            // Return does nothing while a list is still filling, so the key must wait until
            // Download is on.
            EXPECT_TRUE(waitUntil([&] { return window->btnDownload()->isEnabled(); }));
            if (c.cancelFocused)
                window->btnCancel()->setFocus();
            // The key is sent to the widget named here, whatever holds the focus. For the Cancel
            // case it must go to the button itself, as a real key press would.
            QTest::keyClick(c.cancelFocused ? static_cast<QWidget*>(window->btnCancel()) : window, Qt::Key_Return);
        });
        if (c.ftp) {
            const std::optional<std::vector<bool>> chosen = side.chooseFtpFiles("ftp://127.0.0.1/pub", files);
            EXPECT_EQ(chosen.has_value(), !c.cancelFocused);
        } else {
            EXPECT_EQ(side.runUrlList(links(), "").has_value(), !c.cancelFocused);
        }
    }
}

// Row 0 is the only folder. Row 1 has neither a size nor an extension and must still count as a
// file: only "isFolder" makes a folder.
TEST_F(IntakeListWindows, FoldersInTheFtpListCarryTheFolderIcon)
{
    const Platform::Array files{Platform::Dictionary{{"filename", "pub"}, {"isFolder", true}},
                                Platform::Dictionary{{"filename", "notes"}},
                                Platform::Dictionary{{"filename", "a.zip"}, {"size", int64_t(20)}}};
    // Icons have no comparison of their own, so they are compared as images drawn at one size.
    const QImage folder = folderIcon().pixmap(16).toImage();
    // Two null images are equal. Without this check, a folder icon that failed to load would match
    // an equally blank row.
    ASSERT_FALSE(folder.isNull());
    whenShown([&] {
        FTPFileListController* window = side.ftpListWindow();
        ASSERT_TRUE(window);
        const QAbstractItemModel* rows = window->ftpFileView()->model();
        const auto iconOf = [&](int row) {
            return rows->index(row, FtpFileListModel::IconColumn).data(Qt::DecorationRole).value<QIcon>();
        };
        EXPECT_EQ(iconOf(0).pixmap(16).toImage(), folder);
        for (int row : {1, 2}) {
            SCOPED_TRACE(row);
            EXPECT_NE(iconOf(row).pixmap(16).toImage(), folder);
        }
        QTest::keyClick(window, Qt::Key_Escape);
    });
    EXPECT_FALSE(side.chooseFtpFiles("ftp://127.0.0.1/", files));
}

// Each file of both lists shows an icon of its kind, a kind the desktop does not know and a name without an extension
// too, and never the folder's; a desktop without an icon theme left every file row blank.
TEST_F(IntakeListWindows, EveryFileInBothListsCarriesAFileIcon)
{
    const QImage folder = folderIcon().pixmap(16).toImage();
    // Checks the rows from `firstFile` on, which lets the FTP list skip its folder. The row count
    // is asserted first, because an empty model would run through the loop without checking
    // anything.
    const auto expectFileIcons = [&](const QAbstractItemModel* rows, int column, int firstFile) {
        ASSERT_GT(rows->rowCount(), firstFile);
        for (int row = firstFile; row < rows->rowCount(); ++row) {
            SCOPED_TRACE(row);
            const QImage icon = rows->index(row, column).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
            ASSERT_FALSE(icon.isNull());
            EXPECT_NE(icon, folder);
            // An image can have a size and still be fully transparent. One pixel with some opacity
            // is enough, and the scan stops there.
            bool painted = false;
            for (int y = 0; y < icon.height() && !painted; ++y)
                for (int x = 0; x < icon.width() && !painted; ++x)
                    painted = qAlpha(icon.pixel(x, y)) > 0;
            EXPECT_TRUE(painted);
        }
    };
    {
        SCOPED_TRACE("the URL list");
        // One kind after another: an archive, a document, a name without an extension, and an
        // extension that no desktop knows.
        const Platform::Array urls{Platform::Dictionary{{"url", "http://127.0.0.1/a.zip"}},
                                   Platform::Dictionary{{"url", "http://127.0.0.1/notes.pdf"}},
                                   Platform::Dictionary{{"url", "http://127.0.0.1/readme"}},
                                   Platform::Dictionary{{"url", "http://127.0.0.1/b.qqqz"}}};
        whenShown([&] {
            KavoUrlListController* window = side.urlListWindow();
            ASSERT_TRUE(window);
            expectFileIcons(window->fileView()->model(), UrlListModel::IconColumn, 0);
            QTest::keyClick(window, Qt::Key_Escape);
        });
        EXPECT_FALSE(side.runUrlList(urls, ""));
    }
    {
        SCOPED_TRACE("the FTP file list");
        const Platform::Array files{Platform::Dictionary{{"filename", "pub"}, {"isFolder", true}},
                                    Platform::Dictionary{{"filename", "a.zip"}, {"size", int64_t(20)}},
                                    Platform::Dictionary{{"filename", "notes.pdf"}},
                                    Platform::Dictionary{{"filename", "readme"}},
                                    Platform::Dictionary{{"filename", "b.qqqz"}}};
        whenShown([&] {
            FTPFileListController* window = side.ftpListWindow();
            ASSERT_TRUE(window);
            // Starts at row 1, past the folder "pub", whose icon is meant to equal the folder's.
            expectFileIcons(window->ftpFileView()->model(), FtpFileListModel::IconColumn, 1);
            QTest::keyClick(window, Qt::Key_Escape);
        });
        EXPECT_FALSE(side.chooseFtpFiles("ftp://127.0.0.1/", files));
    }
}

// `cancels` counts the calls of the callback passed to `showAddingProgress`. A click on Cancel and
// a close by hand must each add exactly one.
TEST_F(IntakeListWindows, TheAddingWindowCountsAndItsCancelAsksOnce)
{
    int cancels = 0;
    bool driven = false;
    whenShown([&] {
        KavoAddUrlsController* window = side.addingWindow();
        ASSERT_TRUE(window);
        driven = true;
        EXPECT_EQ(window->windowTitle(), "Adding Downloads");
        // Sets the total and leaves the bar at 0. The later update gives the number added so far,
        // not a step to add: 100 shows as "Added 100 of 250".
        side.setAddingProgressCount(250);
        EXPECT_EQ(window->progress()->maximum(), 250);
        EXPECT_EQ(window->progress()->value(), 0);
        side.updateAddingProgress(100);
        EXPECT_EQ(window->lblProress()->text(), "Added 100 of 250");
        EXPECT_EQ(window->progress()->value(), 100);
        QTest::mouseClick(window->btnCancel(), Qt::LeftButton);
        EXPECT_EQ(cancels, 1);
        // Closing it by hand asks the batch to stop too; the window stays until the batch closes it.
        window->close();
        EXPECT_EQ(cancels, 2);
        EXPECT_TRUE(side.addingWindow());
        // This is what ends the blocking `showAddingProgress` call. Cancel and close only ask, so
        // without it the test would hang.
        side.closeAddingProgress();
    });
    side.showAddingProgress([&] { ++cancels; });
    EXPECT_TRUE(driven);
    // Still 2: the batch closing the window is not taken for another request to cancel.
    EXPECT_EQ(cancels, 2);
    EXPECT_FALSE(side.addingWindow());
}

} // namespace
