// The Browsers pane: the extensions' page and help through the desktop, the caught MIME types (restored from the
// program's list, added only whole, removed, ticked, never stored) and the embedded password manager.

#include "FakeSecretStore.h"

#include "Platform/PropertyList.h"
#include "UI/Controls/HelpButton.h"
#include "UI/Controls/Localized.h"
#include "UI/Intake/KavoKeychain.h"
#include "UI/Intake/KavoKeychainController.h"
#include "UI/Preferences/BrowsersPane.h"
#include "UI/Preferences/PreferencesSeams.h"
#include "support/TempDir.h"
#include "support/ui/UiFixture.h"

#include <QtTest/QTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

#include <algorithm>

using namespace UiTest;

namespace {

// Drives the pane with mouse clicks and checks that the list of row dictionaries and the table
// showing it stay in step. Each fixture test starts with a fresh, visible pane that has no
// keychain and an empty list, so tests needing rows restore or add them first. Addresses the pane
// wants opened are recorded instead of reaching a browser. The rules for reading the program's
// list from damaged files are tested on the row model alone, without a pane.
class BrowsersPaneTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        pane = std::make_unique<BrowsersPane>(seams);
        QObject::connect(pane.get(), &BrowsersPane::openURL, [this](const std::string& url) { opened.push_back(url); });
        pane->setupSettings({});
        // The clicks are aimed by cell and header geometry, so the pane needs a real size and has
        // to be shown.
        pane->resize(620, 340);
        pane->show();
    }

    // The program's own list, as the pane reads it.
    static Platform::Array shippedMimeTypes()
    {
        const std::optional<Platform::Value> list = Platform::readPropertyList(MimeTypeRows::defaultsFile());
        // An unreadable file gives an empty array; the minimum size asserted by the caller keeps
        // that from passing as a match of nothing with nothing.
        return list ? (*list)["mime"].toArray() : Platform::Array{};
    }

    // Clicks 10 px inside the left edge of the first column, at half the row's height, where the
    // check box is drawn. The item's rectangle is in viewport coordinates, so the click goes to
    // the viewport and the row has to be scrolled into view.
    void clickTick(int row)
    {
        QTableWidget* table = pane->tblMimeTypes();
        const QRect cell = table->visualItemRect(table->item(row, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 10, cell.center().y()));
    }

    // Declared before the pane, the seams and the recorded addresses are destroyed after it, so
    // the signal handler never writes to a vector already gone.
    PreferencesSeams seams;
    std::vector<std::string> opened;
    std::unique_ptr<BrowsersPane> pane;
};

// Between the two restores one row is removed and another unticked. The second restore must bring
// back the first and tick the second without appending to what is left, hence the exact row count
// and order.
TEST_F(BrowsersPaneTest, RestoringTheDefaultsTwiceListsEachShippedRowOnceAllEnabledAndNothingIsStored)
{
    const Platform::Array shipped = shippedMimeTypes();
    ASSERT_GE(shipped.size(), 5u);
    EXPECT_EQ(pane->mimeTypes().rows().size(), 0u) << "empty at opening";

    QTest::mouseClick(pane->btnRestoreDefaults(), Qt::LeftButton);
    pane->tblMimeTypes()->selectRow(0);
    QTest::mouseClick(pane->btnRemoveMimeType(), Qt::LeftButton);
    // After the removal, row 0 is what was the second shipped row.
    clickTick(0);
    // Without this check a click that missed the box would leave nothing for the second restore to
    // repair, and the test would still pass.
    ASSERT_FALSE(Platform::lookup(pane->mimeTypes().rows()[0], "Enabled").toBool());
    QTest::mouseClick(pane->btnRestoreDefaults(), Qt::LeftButton);

    const std::vector<Platform::Dictionary>& rows = pane->mimeTypes().rows();
    ASSERT_EQ(rows.size(), shipped.size());
    ASSERT_EQ(pane->tblMimeTypes()->rowCount(), int(shipped.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(shipped[i].toString());
        EXPECT_EQ(Platform::lookup(rows[i], "mime"), shipped[i]);
        EXPECT_FALSE(Platform::lookup(rows[i], "extensions").toString().empty());
        EXPECT_FALSE(Platform::lookup(rows[i], "descriptions").toString().empty());
        EXPECT_EQ(Platform::lookup(rows[i], "Enabled"), Platform::Value(true));
        EXPECT_EQ(pane->tblMimeTypes()->item(int(i), 0)->checkState(), Qt::Checked);
        EXPECT_EQ(pane->tblMimeTypes()->item(int(i), 1)->text().toStdString(), shipped[i].toString());
    }

    // The dictionary starts with an unrelated key, so both an added entry and a lost one would
    // show.
    Platform::Dictionary shared{{"MaxTaskActive", int64_t(3)}};
    const Platform::Dictionary before = shared;
    pane->storeSettings(shared);
    EXPECT_EQ(shared, before);
}

TEST_F(BrowsersPaneTest, ARowIsAddedOnlyWithAllThreeFieldsElseTheAlertLeavesTheListAsItWas)
{
    struct Case {
        const char* mime;
        const char* description;
        const char* extensions;
        bool added;
    };
    // Each field is left out once, then all three, and only the last case is complete. As refusals
    // add nothing, that case takes the list from 0 rows to 1.
    const std::vector<Case> cases = {
        {"", "Comic book", "cbz", false},
        {"application/vnd.comicbook+zip", "", "cbz", false},
        {"application/vnd.comicbook+zip", "Comic book", "", false},
        {"", "", "", false},
        {"application/vnd.comicbook+zip", "Comic book", "cbz", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mime) + "|" + c.description + "|" + c.extensions);
        // Alerts pile up in the fixture, so they are cleared for the count to concern this case
        // only.
        alerts.shown.clear();
        // A copy, since the click may change the list behind the reference that rows() returns.
        const std::vector<Platform::Dictionary> before = pane->mimeTypes().rows();
        pane->fldMime()->setText(c.mime);
        pane->fldDescript()->setText(c.description);
        pane->fldExten()->setText(c.extensions);
        QTest::mouseClick(pane->btnAddMimeType(), Qt::LeftButton);
        if (!c.added) {
            ASSERT_EQ(alerts.shown.size(), 1u);
            EXPECT_EQ(alerts.shown[0].request.style, AlertRequest::Style::Warning);
            EXPECT_EQ(alerts.shown[0].request.messageText, Localized::text("msgErrorAddCatchingType"));
            EXPECT_EQ(alerts.shown[0].request.informativeText, Localized::text("infoErrorAddCatchingType"));
            EXPECT_EQ(alerts.shown[0].request.buttons, QStringList{Localized::text("OKButton")});
            EXPECT_EQ(pane->mimeTypes().rows(), before);
            continue;
        }
        EXPECT_TRUE(alerts.shown.empty());
        ASSERT_EQ(pane->mimeTypes().rows().size(), before.size() + 1);
        const Platform::Dictionary expected{
            {"mime", c.mime}, {"descriptions", c.description}, {"extensions", c.extensions}, {"Enabled", true}};
        EXPECT_EQ(pane->mimeTypes().rows().back(), expected);
        EXPECT_EQ(pane->tblMimeTypes()->rowCount(), int(before.size() + 1));
    }
}

TEST_F(BrowsersPaneTest, RemovingTakesTheSelectedRowsAndTheTickFlipsItsOwnRow)
{
    QTest::mouseClick(pane->btnRestoreDefaults(), Qt::LeftButton);
    QTableWidget* table = pane->tblMimeTypes();
    const std::vector<Platform::Dictionary> restored = pane->mimeTypes().rows();
    EXPECT_FALSE(pane->btnRemoveMimeType()->isEnabled()) << "nothing selected";

    // In this mode the second selectRow adds to the selection instead of replacing it.
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    table->selectRow(1);
    table->selectRow(3);
    EXPECT_TRUE(pane->btnRemoveMimeType()->isEnabled());
    QTest::mouseClick(pane->btnRemoveMimeType(), Qt::LeftButton);
    std::vector<Platform::Dictionary> expected = restored;
    // The higher index goes first: erasing row 1 before it would move the old row 3 to index 2.
    expected.erase(expected.begin() + 3);
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(pane->mimeTypes().rows(), expected);
    EXPECT_EQ(table->rowCount(), int(expected.size()));
    // The selection must go with the removed rows, or the button would stay enabled for rows
    // nobody chose.
    EXPECT_FALSE(pane->btnRemoveMimeType()->isEnabled());

    // The neighbouring row is read as well, to catch a click that changes more than its own row.
    clickTick(2);
    EXPECT_EQ(Platform::lookup(pane->mimeTypes().rows()[2], "Enabled"), Platform::Value(false));
    EXPECT_EQ(Platform::lookup(pane->mimeTypes().rows()[1], "Enabled"), Platform::Value(true));
    EXPECT_EQ(table->item(2, 0)->checkState(), Qt::Unchecked);
    clickTick(2);
    EXPECT_EQ(Platform::lookup(pane->mimeTypes().rows()[2], "Enabled"), Platform::Value(true));
}

// Sorting must reorder the row list itself and not just the view, because ticks and removals
// address rows by index. The first click sorts ascending, the second descending, and after each
// one the table and the list are compared row by row.
TEST_F(BrowsersPaneTest, AHeaderClickOrdersTheRowsByItsColumnAndTheTicksFollowTheirRows)
{
    QTest::mouseClick(pane->btnRestoreDefaults(), Qt::LeftButton);
    clickTick(0);
    // The unticked row is remembered by its MIME type, as its index changes with the sorting. This
    // relies on that type occurring once in the list.
    const std::string unticked = Platform::lookup(pane->mimeTypes().rows()[0], "mime").toString();
    QHeaderView* header = pane->tblMimeTypes()->horizontalHeader();
    for (int click = 0; click < 2; ++click) {
        SCOPED_TRACE(click);
        // Aims 5 px into the section of column 1, which shows the MIME type.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
        const std::vector<Platform::Dictionary>& rows = pane->mimeTypes().rows();
        std::vector<std::string> mimes;
        for (size_t i = 0; i < rows.size(); ++i) {
            mimes.push_back(Platform::lookup(rows[i], "mime").toString());
            EXPECT_EQ(pane->tblMimeTypes()->item(int(i), 1)->text().toStdString(), mimes.back());
            EXPECT_EQ(Platform::lookup(rows[i], "Enabled").toBool(), mimes.back() != unticked);
        }
        std::vector<std::string> sorted = mimes;
        // The expected order is that of std::string, byte by byte and case sensitive.
        std::sort(sorted.begin(), sorted.end());
        if (click == 1)
            std::reverse(sorted.begin(), sorted.end());
        EXPECT_EQ(mimes, sorted);
    }
}

TEST_F(BrowsersPaneTest, TheExtensionsPageAndHelpOpenThroughTheDesktop)
{
    QTest::mouseClick(pane->btnInstallExt(), Qt::LeftButton);
    QTest::mouseClick(pane->btnHelp(), Qt::LeftButton);
    // One vector holds both addresses, so the comparison also fixes which button opened which page
    // and that each did so once.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://www.tarvex.com/kavo/extensions/",
                                                "https://www.tarvex.com/kavo/help/"}));
}

// The fixture's pane has no keychain and so no manager; a second pane is built with one to show
// the other case.
TEST_F(BrowsersPaneTest, ThePasswordManagerIsEmbeddedOnlyWithAKeychainAndListsTheStoredLogins)
{
    EXPECT_EQ(pane->accountsContr(), nullptr);

    FakeSecretStore secrets;
    KavoKeychain keychain(secrets);
    // The login has to be stored before the pane is built, because the manager is expected to have
    // its rows without being asked to reload.
    ASSERT_TRUE(keychain.setPassword("secret", "files.example.org", "ann"));
    PreferencesSeams withKeychain;
    withKeychain.keychain = &keychain;
    // Declared last, the pane is destroyed before the keychain and the secret store that its seams
    // point to.
    BrowsersPane embedded(withKeychain);
    KavoKeychainController* manager = embedded.accountsContr();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->parentWidget(), &embedded);
    ASSERT_EQ(manager->pwdTable()->rowCount(), 1) << "loaded when the pane is made";
    EXPECT_EQ(manager->pwdTable()->item(0, 0)->text(), "files.example.org");
    // A row is listed but none is selected, so there is nothing to edit or delete yet.
    EXPECT_FALSE(manager->editBtn()->isEnabled());
    EXPECT_FALSE(manager->delBtn()->isEnabled());
    // This pane is never shown, so isVisible() would be false for any button; isHidden() tells
    // that this one was hidden on purpose.
    EXPECT_TRUE(manager->btnDone()->isHidden());
}

TEST(MimeTypeRowsTest, EveryMimeEntryMakesARowWhateverTheOtherArraysHoldAndAnUnreadableListMakesNone)
{
    const auto plist = [](const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
    };
    struct Case {
        const char* name;
        std::string text;
        std::vector<Platform::Dictionary> rows;
    };
    // In the last case mime has two entries, extensions one and descriptions is absent: a/b gets
    // "ab", c/d gets an empty string, and both rows have empty descriptions and are enabled.
    const std::vector<Case> cases = {
        {"not a list", "garbage", {}},
        {"an array", plist("<array><string>text/plain</string></array>"), {}},
        {"short arrays",
         plist("<dict><key>mime</key><array><string>a/b</string><string>c/d</string></array>"
               "<key>extensions</key><array><string>ab</string></array></dict>"),
         {{{"mime", "a/b"}, {"extensions", "ab"}, {"descriptions", ""}, {"Enabled", true}},
          {{"mime", "c/d"}, {"extensions", ""}, {"descriptions", ""}, {"Enabled", true}}}},
    };
    TestSupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MimeTypeRows rows;
        // The row added beforehand must vanish in every case, so an unreadable list also empties
        // the rows rather than leaving the old ones.
        ASSERT_TRUE(rows.add("x/y", "X", "xy"));
        rows.restoreDefaults(dir.writeFile("MimeTypes.plist", c.text));
        EXPECT_EQ(rows.rows(), c.rows);
    }
}

} // namespace
