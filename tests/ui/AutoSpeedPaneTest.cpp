// The AutoSpeed pane over the settings it is given: what it shows, what a close stores, the time window's
// switch as stored, the speed controls in step, the week-day popup and the application list.
#include "support/ui/UiFixture.h"

#include "Model/Helpers/StringFormSize.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/Localized.h"
#include "UI/Preferences/AutoSpeedPane.h"
#include "UI/Preferences/PreferencesSeams.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTimeEdit>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the pane a settings dictionary, works its controls as a user would and compares what it
// writes back. The controls are found by their object names, so renaming one in the pane breaks
// these tests. remake() stands for opening the window again and stored() for closing it, with no
// window controller involved. The preset speed buttons go another way and write straight to the
// user defaults. The application tests extend the same fixture with desktop entries in a temporary
// folder, a scripted file dialog and recorded alerts.
Platform::Date localDate(int year, int month, int day, int hour, int minute, int second = 0, int msec = 0)
{
    // QDateTime takes a date and time given without a zone as local time, which is what the
    // pickers show, so the expected moments hold in whatever zone the tests run.
    const QDateTime local(QDate(year, month, day), QTime(hour, minute, second, msec));
    return Platform::Date(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
}

// Takes bytes a second, while the settings count in thousands: a stored 250 is compared as 250000.
// The tests ask for decimals from 1000000 up (1230000, 1000000) and for none below it (999000).
QString limitText(int64_t bytesPerSecond, bool showDecimal)
{
    return QString::fromStdString(StringFormSize::stringFromSpeedDec(bytesPerSecond, showDecimal));
}

class AutoSpeedPaneTest : public UiTest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        savedLocale = QLocale();
        // The default locale is process-wide. It is fixed before the pane is made, so that the
        // machine's own locale does not change what the widgets show.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        remake();
    }
    void TearDown() override
    {
        // The pane goes first, while the locale it was made under and the base fixture are still
        // in place.
        pane.reset();
        QLocale::setDefault(savedLocale);
        UiFixture::TearDown();
    }

    // Replaces the pane, so a pointer got from child() before the call dangles after it and has to
    // be fetched again.
    void remake(const Platform::Dictionary& settings = {})
    {
        pane = std::make_unique<AutoSpeedPane>(seams);
        pane->setupSettings(settings);
    }

    template <class T> T* child(const char* name) const
    {
        // Both the type and the object name have to match, so a control that kept its name but
        // changed its class is reported here under that name. Asking for QWidget finds a control
        // of whatever class.
        T* widget = pane->findChild<T*>(name);
        EXPECT_TRUE(widget) << name;
        return widget;
    }

    Platform::Dictionary stored() const
    {
        // Starts empty and not from the settings given to remake(), so what is found in it was
        // written by the pane. A key the pane forgets comes back absent, not with its old value.
        Platform::Dictionary shared;
        pane->storeSettings(shared);
        return shared;
    }

    QLocale savedLocale;
    PreferencesSeams seams;
    std::unique_ptr<AutoSpeedPane> pane;
};

TEST_F(AutoSpeedPaneTest, TheTimeWindowSwitchShowsWhatWasStored)
{
    // A missing switch counts as off, and closing the untouched pane then stores it as false, the
    // same as for "off".
    const struct {
        std::string name;
        Platform::Value stored;
        bool on;
    } cases[] = {{"missing", {}, false}, {"off", false, false}, {"on", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::Dictionary settings;
        // Leaves the key out altogether for "missing", instead of putting an absent value under
        // it.
        if (!c.stored.isAbsent())
            settings["SchedulerSpeedLimitEnable"] = c.stored;
        remake(settings);
        auto* box = child<QCheckBox>("_chkEnableWeekDaysLimit");
        EXPECT_EQ(box->isChecked(), c.on);
        for (const char* control : {"_tpStartLimit", "_tpStopLimit", "_btnWeekDays"})
            EXPECT_EQ(child<QWidget>(control)->isEnabled(), c.on) << control;
        // An untouched close leaves the rule as it was.
        EXPECT_EQ(stored()["SchedulerSpeedLimitEnable"], Platform::Value(c.on));

        // The click has to switch the time controls at once, in the same pane, in both directions:
        // on for the first two cases and off for the last.
        box->click();
        for (const char* control : {"_tpStartLimit", "_tpStopLimit", "_btnWeekDays"})
            EXPECT_EQ(child<QWidget>(control)->isEnabled(), !c.on) << control;
        EXPECT_EQ(stored()["SchedulerSpeedLimitEnable"], Platform::Value(!c.on));
    }
}

TEST_F(AutoSpeedPaneTest, AnUntouchedCloseStoresWhatWasLoaded)
{
    const Platform::Dictionary settings = {
        {"AutoSpeedLimitationValue", 250},
        {"AutoSpeedUpLimitationValue", 40},
        {"SpeedLimitAppActivity", true},
        {"SchedulerSpeedLimitEnable", true},
        // Seconds and milliseconds the pickers do not show survive.
        {"SpeedLimitStartTime", localDate(2001, 1, 1, 9, 30, 15, 250)},
        {"SpeedLimitStopTime", localDate(2019, 6, 3, 23, 5)},
        {"SpeedLimitWeekDays", Platform::Array{1, 0, 0, 1, 0, 0, 1}},
        {"speedLimitApp", Platform::Array{"/usr/share/applications/firefox-esr.desktop", "/opt/tool/bin/tool"}},
    };
    remake(settings);
    // The text is in bytes a second: the stored 250 shows as 250000, and the upload's 40 as 40000.
    EXPECT_EQ(child<QLineEdit>("_txtDownloadSpeedLimit")->text(), limitText(250000, false));
    EXPECT_EQ(child<QLineEdit>("_txtUploadSpeedLimit")->text(), limitText(40000, false));
    EXPECT_EQ(child<QTimeEdit>("_tpStartLimit")->time(), QTime(9, 30, 15, 250));
    // The array starts with Sunday, so the ones at 0, 3 and 6 are Sun, Wed and Sat. A blank
    // follows each name, the last one too.
    EXPECT_EQ(child<QPushButton>("_btnWeekDays")->text(), "Sun Wed Sat ");
    EXPECT_EQ(child<QListView>("_appView")->model()->rowCount(), 2);

    const Platform::Dictionary shared = stored();
    // Goes through the keys that were put in, so the pane may store others as well without failing
    // the test.
    for (const auto& [key, value] : settings) {
        SCOPED_TRACE(key);
        EXPECT_EQ(Platform::lookup(shared, key), value);
    }
}

TEST_F(AutoSpeedPaneTest, MissingOrZeroSpeedsStartFromTheirDefaults)
{
    // A stored 0 is treated as no value at all, so the sliders start at 100 and 5 in both cases.
    const struct {
        std::string name;
        Platform::Dictionary settings;
    } cases[] = {
        {"missing", {}},
        {"zero", {{"AutoSpeedLimitationValue", 0}, {"AutoSpeedUpLimitationValue", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        remake(c.settings);
        EXPECT_EQ(child<QSlider>("_sldDownloadSpeedLimit")->value(), 100);
        EXPECT_EQ(child<QSlider>("_sldUploadSpeedLimit")->value(), 5);
        EXPECT_EQ(child<QLineEdit>("_txtUploadSpeedLimit")->text(), limitText(5000, false));
        const Platform::Dictionary shared = stored();
        // The close writes the default as if the user had chosen it: the 0 that was loaded comes
        // back as 100.
        EXPECT_EQ(Platform::lookup(shared, "AutoSpeedLimitationValue"), Platform::Value(100));
        EXPECT_EQ(Platform::lookup(shared, "AutoSpeedUpLimitationValue"), Platform::Value(5));
    }
}

TEST_F(AutoSpeedPaneTest, ChangedTimesKeepTheirStoredDay)
{
    // Only the start time is stored, so one pane shows both rules: the start keeps its day in June
    // 2019, and the stop has no day to keep.
    remake({{"SpeedLimitStartTime", localDate(2019, 6, 3, 9, 0)}});
    child<QTimeEdit>("_tpStartLimit")->setTime(QTime(10, 45));
    child<QTimeEdit>("_tpStopLimit")->setTime(QTime(12, 15));
    const Platform::Dictionary shared = stored();
    EXPECT_EQ(Platform::lookup(shared, "SpeedLimitStartTime"), Platform::Value(localDate(2019, 6, 3, 10, 45)));
    // Nothing stored: the day the pickers' times are put on.
    EXPECT_EQ(Platform::lookup(shared, "SpeedLimitStopTime"), Platform::Value(localDate(2001, 1, 1, 12, 15)));
}

TEST_F(AutoSpeedPaneTest, SliderStepperAndTextMoveTogether)
{
    remake({{"AutoSpeedLimitationValue", 1234}});
    auto* slider = child<QSlider>("_sldDownloadSpeedLimit");
    auto* stepper = child<QSpinBox>("_stpDownloadSpeedLimit");
    auto* text = child<QLineEdit>("_txtDownloadSpeedLimit");
    // 1234 stands for 1234000, but from 1000000 up the stepper moves in steps of 10000. The value
    // is cut to 1230000, and the text follows the stepper.
    EXPECT_EQ(stepper->value(), 1230000);
    EXPECT_EQ(text->text(), limitText(1230000, true));

    // Down the coarse steps to the boundary, then one fine step below it.
    for (int press = 0; press < 23; ++press)
        QTest::keyClick(stepper, Qt::Key_Down);
    // From 1230000 down to 1000000 there are 230000 to go, which is 23 presses of 10000.
    EXPECT_EQ(stepper->value(), 1000000);
    EXPECT_EQ(slider->value(), 1000);
    // The step depends on the direction at the boundary. Down from 1000000 goes by the fine 1000
    // to 999000, although the coarse step holds at 1000000 itself, as the upload stepper shows
    // below.
    QTest::keyClick(stepper, Qt::Key_Down);
    EXPECT_EQ(stepper->value(), 999000);
    EXPECT_EQ(stepper->singleStep(), 1000);
    EXPECT_EQ(text->text(), limitText(999000, false));
    EXPECT_EQ(slider->value(), 999);
    // The setting is in thousands like the slider, so 999000 is stored as 999.
    EXPECT_EQ(Platform::lookup(stored(), "AutoSpeedLimitationValue"), Platform::Value(999));

    // The upload slider drives its own stepper only.
    child<QSlider>("_sldUploadSpeedLimit")->setValue(1001);
    // 1001 stands for 1001000, which the coarse step cuts to 1000000. That is already in the range
    // shown with decimals.
    EXPECT_EQ(child<QLineEdit>("_txtUploadSpeedLimit")->text(), limitText(1000000, true));
    EXPECT_EQ(child<QSpinBox>("_stpUploadSpeedLimit")->singleStep(), 10000);
    EXPECT_EQ(stepper->value(), 999000);
}

TEST_F(AutoSpeedPaneTest, PresetButtonsWriteTheirKeys)
{
    auto& defaults = Platform::UserDefaults::standardUserDefaults();
    // The presets live in the user defaults, which outlast the pane, so a choice left by an
    // earlier test would still be there.
    defaults.removeObjectForKey("AutoDownloadSpeedLimitationValue");
    defaults.removeObjectForKey("AutoUploadSpeedLimitationValue");
    remake({{"AutoSpeedLimitationValue", 300}});
    // Finds a preset by the speed it shows. Only checkable buttons are considered, and the first
    // match is returned, or null if there is none.
    const auto preset = [this](const QString& title) -> QPushButton* {
        for (QPushButton* button : pane->findChildren<QPushButton*>())
            if (button->isCheckable() && button->text() == title)
                return button;
        return nullptr;
    };
    QPushButton* download = preset(limitText(500000, false));
    QPushButton* upload = preset(limitText(50000, false));
    ASSERT_TRUE(download && upload);
    download->click();
    upload->click();
    // The button's 500000 bytes are stored as 500, in the same thousands as the pane's other
    // speeds.
    EXPECT_EQ(defaults.integerForKey("AutoDownloadSpeedLimitationValue"), 500);
    EXPECT_EQ(defaults.integerForKey("AutoUploadSpeedLimitationValue"), 50);
    EXPECT_TRUE(download->isChecked());
    // A preset is a value apart from the automatic limit: choosing 500 leaves the slider at the
    // 300 that was loaded.
    EXPECT_EQ(child<QSlider>("_sldDownloadSpeedLimit")->value(), 300);
    // The choice shows again at the next opening.
    remake();
    // remake() gets no settings here, so the checked button can only come from the user defaults.
    // It is looked up again because the old buttons went with the old pane.
    EXPECT_TRUE(preset(limitText(500000, false))->isChecked());
}

TEST_F(AutoSpeedPaneTest, WeekDaysOpenBesideTheirButton)
{
    // Shown first, because the popup's place is compared with the button's place on the screen.
    pane->show();
    auto* button = child<QPushButton>("_btnWeekDays");
    // With nothing stored the time window is off and the button disabled. Without this click the
    // mouse click below would not open the popup.
    child<QCheckBox>("_chkEnableWeekDaysLimit")->click();
    EXPECT_EQ(button->text(), "No days");
    QTest::mouseClick(button, Qt::LeftButton);
    auto* popup = child<QWidget>("_viewWeekDays");
    ASSERT_TRUE(UiTest::waitUntil([&] { return popup->isVisible(); }));
    EXPECT_EQ(popup->windowType(), Qt::Popup);
    // The left edge may lie further right but not over the button: x is at least that of the
    // button's right side.
    EXPECT_GE(popup->x(), button->mapToGlobal(QPoint(button->width(), 0)).x());

    const QList<QCheckBox*> boxes = popup->findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 7);
    // The boxes come in the order of the stored array, Sunday first, so 0 is Sunday and 3 is
    // Wednesday.
    boxes[0]->click();
    boxes[3]->click();
    EXPECT_EQ(button->text(), "Sun Wed ");
    EXPECT_EQ(Platform::lookup(stored(), "SpeedLimitWeekDays"), Platform::Value(Platform::Array{1, 0, 0, 1, 0, 0, 0}));

    // The popup is a window of its own and does not close just because the pane does, so the pane
    // has to hide it here.
    pane->windowWillClose();
    EXPECT_FALSE(popup->isVisible());
}

// Adds applications through the pane's own button, the way a user does, with the file dialog's
// answer prepared beforehand.
class AutoSpeedApplicationsTest : public AutoSpeedPaneTest {
protected:
    QString writeEntry(const QString& fileName, const QString& exec)
    {
        const QString path = folder.filePath(fileName);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The second group has a Name of its own. A reader that ignores the groups could take "New
        // Window" for the application's name, where the tests expect "Player".
        file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Player\nExec=%1\nIcon=player\n\n"
                                  "[Desktop Action window]\nName=New Window\n")
                       .arg(exec)
                       .toUtf8());
        // The file closes as it goes out of scope, so the entry is complete on disk when the
        // caller gets the path.
        return path;
    }

    void add(const QString& path)
    {
        // The answer has to be queued before the click, because the dialog is asked while the
        // click is handled. A click with no answer queued is a cancelled dialog.
        fileDialogs.script.push_back(path);
        child<QPushButton>("_btnAddApp")->click();
    }

    QAbstractItemModel* apps() const { return child<QListView>("_appView")->model(); }

    QTemporaryDir folder;
};

TEST_F(AutoSpeedApplicationsTest, OurOwnProgramIsRefused)
{
    // The running test plays the part of Kavo, so its own path is the program that has to be
    // refused.
    const QString ownProgram = QCoreApplication::applicationFilePath();
    // The entries lead to the program in different ways: one under Kavo's own entry name, one
    // whose Exec gives the running binary's full path in quotes, and one whose Exec has only its
    // file name. The last case picks the binary without an entry.
    const struct {
        std::string name;
        QString path;
    } cases[] = {
        {"our desktop entry", writeEntry("com.tarvex.Kavo3.desktop", "Kavo %U")},
        {"a copy of our entry", writeEntry("kavo-copy.desktop", '"' + ownProgram + "\" %U")},
        {"a copy starting us by name", writeEntry("kavo-name.desktop", QFileInfo(ownProgram).fileName())},
        {"our program", ownProgram},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that exactly one alert for each attempt can be asked for.
        alerts.shown.clear();
        add(c.path);
        ASSERT_EQ(alerts.shown.size(), 1u);
        const AlertRequest& alert = alerts.shown[0].request;
        EXPECT_EQ(alert.style, AlertRequest::Style::Warning);
        EXPECT_EQ(alert.messageText, "Kavo cannot be added to this list.");
        EXPECT_EQ(alert.informativeText, Localized::text("infoErrSmartSpeedAddingApp"));
        EXPECT_EQ(alert.buttons, QStringList({Localized::text("OKButton")}));
        EXPECT_EQ(apps()->rowCount(), 0);
    }
    EXPECT_EQ(fileDialogs.calls.front().start, "/usr/share/applications");
    EXPECT_TRUE(fileDialogs.calls.front().nameFilters.contains("*.desktop"));
    // An empty list is stored as an empty array, not left out.
    EXPECT_EQ(Platform::lookup(stored(), "speedLimitApp"), Platform::Value(Platform::Array{}));
}

TEST_F(AutoSpeedApplicationsTest, AnEntryIsListedOnceByItsNameAndRemoved)
{
    // Starts with a plain program path, which has no entry to take a name from and is shown as the
    // last part of its path, "tool".
    remake({{"speedLimitApp", Platform::Array{"/opt/tool/bin/tool"}}});
    const QString player = writeEntry("org.example.Player.desktop", "player %U");
    add(player);
    ASSERT_EQ(apps()->rowCount(), 2);
    EXPECT_EQ(apps()->index(1, 0).data().toString(), "Player");
    EXPECT_EQ(apps()->index(0, 0).data().toString(), "tool");

    // Listed already: its row is selected, nothing added.
    auto* view = child<QListView>("_appView");
    // Selects the other row first, so that finding row 1 selected afterwards shows that the second
    // add moved the selection.
    view->selectionModel()->select(apps()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    add(player);
    EXPECT_EQ(apps()->rowCount(), 2);
    EXPECT_TRUE(alerts.shown.empty());
    ASSERT_EQ(view->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(view->selectionModel()->selectedRows().front().row(), 1);
    EXPECT_EQ(Platform::lookup(stored(), "speedLimitApp"),
              Platform::Value(Platform::Array{"/opt/tool/bin/tool", player.toStdString()}));

    // A cancelled panel adds nothing.
    child<QPushButton>("_btnAddApp")->click();
    EXPECT_EQ(apps()->rowCount(), 2);

    auto* remove = child<QPushButton>("_btnRemoveApp");
    // The button is enabled because the repeated add left row 1 selected, and that is the row it
    // removes; the tool's path stays.
    ASSERT_TRUE(remove->isEnabled());
    remove->click();
    EXPECT_EQ(Platform::lookup(stored(), "speedLimitApp"), Platform::Value(Platform::Array{"/opt/tool/bin/tool"}));
    // The selection went with its row.
    EXPECT_FALSE(remove->isEnabled());
}

// An entry a person picks may be anything: a fifo, a link to an endless device, a file far too large, a dangling
// link or a file that cannot be read is not read (nothing waits or reads without end) and is listed under its
// file's name.
TEST_F(AutoSpeedApplicationsTest, AnEntryThatIsNoFileToReadIsListedUnderItsFileName)
{
    // Each file is called <case>.desktop and should be listed as <case>. The oversized one keeps
    // its valid beginning and is stretched to 64 << 20 = 67108864 bytes, so "Player" in the list
    // would show that it had been read after all.
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"endless", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
        {"oversized", [](const std::string& path) { std::filesystem::resize_file(path, uintmax_t(64) << 20); }},
        {"dangling", [](const std::string& path) { std::filesystem::create_symlink(path + ".gone", path); }},
        {"unreadable",
         [](const std::string& path) {
             // An ordinary user loses the right to read the entry just written, which stays in
             // place.
             if (::geteuid() != 0) {
                 ASSERT_EQ(::chmod(path.c_str(), 0), 0);
             } else {
                 // Mode bits do not stop root: a file that opens but whose every read fails stands in.
                 std::filesystem::remove(path);
                 // Reading starts at address 0 of the process's memory, where nothing is mapped,
                 // so the open succeeds and the read returns an error.
                 std::filesystem::create_symlink("/proc/self/mem", path);
             }
         }},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeEntry(QString::fromUtf8(c.name) + ".desktop", "player %U");
        // mkfifo and create_symlink fail if the path exists, so the entry makes room for them. The
        // two cases left out change the entry in place or remove it themselves.
        if (std::string(c.name) != "oversized" && std::string(c.name) != "unreadable")
            std::filesystem::remove(path.toStdString());
        c.make(path.toStdString());
        add(path);
        // The list is not emptied between the cases, so each has to add exactly one row, at the
        // end.
        ASSERT_EQ(apps()->rowCount(), row + 1);
        EXPECT_EQ(apps()->index(row, 0).data().toString(), QString::fromUtf8(c.name));
        ++row;
    }
}

} // namespace
