/*
 * Builds the pane for the automatic speed limit and moves its values between the widgets and the
 * settings dictionary. A direction has a slider in KB/s, a stepper in bytes per second and a
 * read-only text, which mirror one another through SpeedStepper::speedStep; the slider's value is
 * the one stored. A handler that moves the other control blocks its signals first, or the two
 * handlers would call each other. setupSettings also remembers the stored window dates, which
 * storeSettings compares with the pickers, so a load has to come before a store.
 */
#include "UI/Preferences/AutoSpeedPane.h"

#include "Model/Helpers/StringFormSize.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/AlertPresenter.h"
#include "UI/Controls/FileDialogs.h"
#include "UI/Controls/Localized.h"
#include "UI/Preferences/SmartSpeedApps.h"
#include "UI/Preferences/SpeedStepper.h"
#include "UI/Preferences/WeekDaysPopup.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QSignalBlocker>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

// KB/s; the steppers reach the same top in bytes per second.
constexpr int sliderMinimum = 1;
// The stepper's top is this times 1000: 100000 KB/s becomes 100000000 bytes per second, which
// still fits an int. A larger top must keep that product below 2147483648.
constexpr int sliderMaximum = 100000;

QDateTime localDateTime(const Platform::Value& date)
{
    return QDateTime::fromMSecsSinceEpoch(date.toDate().time_since_epoch().count());
}

QTime timeOfDay(const Platform::Value& stored, QTime fallback)
{
    return stored.isDate() ? localDateTime(stored).time() : fallback;
}

// Only the time of day counts to the limit, so an unchanged picker gives back the stored date untouched.
Platform::Value dateWithTime(const Platform::Value& loaded, QTime time)
{
    // With no stored date the time needs some day to sit on: a picker at 9:00 then stores 1
    // January 2001, 9:00 local time.
    QDate day(2001, 1, 1);
    if (loaded.isDate()) {
        const QDateTime was = localDateTime(loaded);
        // Seconds stay out of the comparison, because the new time below is built from hours and
        // minutes. A stored 09:30:45 with the picker at 9:30 keeps its 45 seconds; moving the
        // picker to 10:15 gives 10:15:00 on the same stored day.
        if (was.time().hour() == time.hour() && was.time().minute() == time.minute())
            return loaded;
        day = was.date();
    }
    const QDateTime chosen(day, QTime(time.hour(), time.minute()));
    return Platform::Date(std::chrono::milliseconds(chosen.toMSecsSinceEpoch()));
}

QString speedText(int64_t bytesPerSecond, bool showDecimal)
{
    return QString::fromStdString(StringFormSize::stringFromSpeedDec(bytesPerSecond, showDecimal));
}

QLabel* label(const char* key, QWidget* parent)
{
    return new QLabel(Localized::text(key), parent);
}

} // namespace

AutoSpeedPane::AutoSpeedPane(const PreferencesSeams&, QWidget* parent) : PreferencesPane(parent)
{
    _download.presetKey = "AutoDownloadSpeedLimitationValue";
    _upload.presetKey = "AutoUploadSpeedLimitationValue";

    auto* speeds = new QFormLayout;
    speeds->addRow(label("prefSpeedLimit", this), makeSpeedRow(_download, "Download", {100, 500, 1000}));
    speeds->addRow(label("prefUSpeedLimit", this), makeSpeedRow(_upload, "Upload", {5, 50, 100}));

    auto* conditions = new QHBoxLayout;
    conditions->addWidget(makeApplications(), 1);
    conditions->addWidget(makeTimeWindow());

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label("prefLblSmart", this));
    layout->addLayout(speeds);
    layout->addLayout(conditions, 1);
}

// Creates one direction's controls and puts their pointers in `row`. The connections below keep a
// reference to `row`, so it must live as long as the pane, as the members _download and _upload
// do.
QWidget* AutoSpeedPane::makeSpeedRow(SpeedRow& row, const char* name, std::initializer_list<int> presetKilobytes)
{
    auto* box = new QWidget(this);
    row.slider = new QSlider(Qt::Horizontal, box);
    row.slider->setObjectName(QStringLiteral("_sld%1SpeedLimit").arg(name));
    row.slider->setRange(sliderMinimum, sliderMaximum);
    row.text = new QLineEdit(box);
    row.text->setObjectName(QStringLiteral("_txt%1SpeedLimit").arg(name));
    row.text->setReadOnly(true);
    row.text->setFixedWidth(90);
    // Only its arrows show: the text beside it reads the value.
    row.stepper = new QSpinBox(box);
    row.stepper->setObjectName(QStringLiteral("_stp%1SpeedLimit").arg(name));
    row.stepper->setRange(sliderMinimum * 1000, sliderMaximum * 1000);
    row.stepper->setSingleStep(1000);
    row.stepper->setFixedWidth(row.stepper->sizeHint().height() * 2 / 3);
    row.presets = new QButtonGroup(box);

    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins({});
    layout->addWidget(row.slider, 1);
    layout->addWidget(row.text);
    layout->addWidget(row.stepper);
    for (int kilobytes : presetKilobytes) {
        auto* preset = new QPushButton(speedText(int64_t(kilobytes) * 1000, false), box);
        preset->setCheckable(true);
        // The button's id is its speed in KB/s, which idClicked hands on and loadSpeedRow looks
        // up. The caption needs bytes per second, so 500 is shown as the text for 500000.
        row.presets->addButton(preset, kilobytes);
        layout->addWidget(preset);
    }

    // Connected last: setRange above already moves the slider from 0 to its minimum of 1, and a
    // handler run at that point would reach for a text and a stepper that do not exist yet.
    connect(row.slider, &QSlider::valueChanged, this, [this, &row] { setSpeedLimitNetAct(row); });
    connect(row.stepper, &QSpinBox::valueChanged, this, [this, &row] { stepperSpeedLimitAction(row); });
    connect(row.presets, &QButtonGroup::idClicked, this, [this, &row](int id) { speedLimitBtnAction(row, id); });
    return box;
}

QWidget* AutoSpeedPane::makeApplications()
{
    auto* box = new QWidget(this);
    _chkAppActivity = new QCheckBox(Localized::text("prefAppList"), box);
    _chkAppActivity->setObjectName("_chkAppActivity");
    _apps = new SmartSpeedApps(this);
    _appView = new QListView(box);
    _appView->setObjectName("_appView");
    _appView->setModel(_apps);
    _appView->setSelectionMode(QAbstractItemView::SingleSelection);
    _appView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _appView->setIconSize({16, 16});
    _btnAddApp = new QPushButton(QStringLiteral("+"), box);
    _btnAddApp->setObjectName("_btnAddApp");
    _btnRemoveApp = new QPushButton(QStringLiteral("\u2212"), box);
    _btnRemoveApp->setObjectName("_btnRemoveApp");
    _btnRemoveApp->setEnabled(false);
    for (QPushButton* button : {_btnAddApp, _btnRemoveApp})
        button->setFixedWidth(button->sizeHint().height());

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(_btnAddApp);
    buttons->addWidget(_btnRemoveApp);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins({});
    layout->addWidget(_chkAppActivity);
    layout->addWidget(label("prefLblFollow", box));
    layout->addWidget(_appView, 1);
    layout->addLayout(buttons);

    connect(_btnAddApp, &QPushButton::clicked, this, &AutoSpeedPane::addAppAction);
    connect(_btnRemoveApp, &QPushButton::clicked, this, &AutoSpeedPane::removeAppAction);
    // setModel gives the view a new selection model, so this connection has to follow it, and
    // another change of model would need it made again.
    connect(_appView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { _btnRemoveApp->setEnabled(_appView->selectionModel()->hasSelection()); });
    return box;
}

QWidget* AutoSpeedPane::makeTimeWindow()
{
    auto* box = new QWidget(this);
    _chkEnableWeekDaysLimit = new QCheckBox(Localized::text("prefBtnLimit"), box);
    _chkEnableWeekDaysLimit->setObjectName("_chkEnableWeekDaysLimit");
    const QString timeFormat = QLocale().timeFormat(QLocale::ShortFormat);
    _tpStartLimit = new QTimeEdit(QTime(9, 0), box);
    _tpStartLimit->setObjectName("_tpStartLimit");
    _tpStopLimit = new QTimeEdit(QTime(18, 0), box);
    _tpStopLimit->setObjectName("_tpStopLimit");
    for (QTimeEdit* picker : {_tpStartLimit, _tpStopLimit})
        picker->setDisplayFormat(timeFormat);
    _btnWeekDays = new QPushButton(box);
    _btnWeekDays->setObjectName("_btnWeekDays");
    _viewWeekDays = new WeekDaysPopup(this);
    _viewWeekDays->setObjectName("_viewWeekDays");

    auto* form = new QFormLayout;
    form->addRow(label("prefLblFrom", box), _tpStartLimit);
    form->addRow(label("prefLblTo", box), _tpStopLimit);
    form->addRow(label("prefLblWeekDays", box), _btnWeekDays);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins({});
    layout->addWidget(_chkEnableWeekDaysLimit);
    layout->addLayout(form);
    layout->addStretch();

    connect(_chkEnableWeekDaysLimit, &QCheckBox::toggled, this, &AutoSpeedPane::buttonEnableWeekDaysAction);
    connect(_btnWeekDays, &QPushButton::clicked, this, [this] { _viewWeekDays->showBeside(_btnWeekDays); });
    connect(_viewWeekDays, &WeekDaysPopup::daysChanged, this, &AutoSpeedPane::updateWeekDaysBtnTitle);
    // The box starts unticked and emits no toggled signal for that, so the first disabling of the
    // pickers and the day button is done by this call.
    buttonEnableWeekDaysAction();
    return box;
}

// Fills the widgets from `settings`. A speed of 0 becomes 100 KB/s down or 5 KB/s up, an absent
// date leaves its picker at the time it shows, 9:00 or 18:00 at first, and an absent day array
// leaves the popup's days alone.
void AutoSpeedPane::setupSettings(const Platform::Dictionary& settings)
{
    loadSpeedRow(_download, Platform::lookup(settings, "AutoSpeedLimitationValue"), 100);
    loadSpeedRow(_upload, Platform::lookup(settings, "AutoSpeedUpLimitationValue"), 5);

    _chkAppActivity->setChecked(Platform::lookup(settings, "SpeedLimitAppActivity").toBool());
    QStringList apps;
    if (const Platform::Array* stored = Platform::lookup(settings, "speedLimitApp").asArray())
        for (const Platform::Value& path : *stored)
            apps << QString::fromStdString(path.toString());
    _apps->setPaths(apps);

    // The stored switch, never forced on: a close would otherwise turn the time window on.
    _chkEnableWeekDaysLimit->setChecked(Platform::lookup(settings, "SchedulerSpeedLimitEnable").toBool());
    buttonEnableWeekDaysAction();
    _loadedStart = Platform::lookup(settings, "SpeedLimitStartTime");
    _loadedStop = Platform::lookup(settings, "SpeedLimitStopTime");
    _tpStartLimit->setTime(timeOfDay(_loadedStart, _tpStartLimit->time()));
    _tpStopLimit->setTime(timeOfDay(_loadedStop, _tpStopLimit->time()));
    if (const Platform::Array* stored = Platform::lookup(settings, "SpeedLimitWeekDays").asArray()) {
        WeekDaysPopup::Days days{};
        // A stored array shorter than Days leaves the remaining places false, and entries beyond
        // the size of Days are ignored.
        for (size_t day = 0; day < days.size() && day < stored->size(); ++day)
            days[day] = (*stored)[day].toBool();
        _viewWeekDays->setDays(days, stored->size());
    }
    updateWeekDaysBtnTitle();
}

void AutoSpeedPane::loadSpeedRow(SpeedRow& row, const Platform::Value& stored, int fallback)
{
    row.previous = 0;
    const int64_t kilobytes = stored.toInt64();
    {
        // Blocked so that setSpeedLimitNetAct runs exactly once, by the call below. Relying on the
        // signal would not do: a slider already at the value emits nothing, and the text and
        // stepper would not be refreshed.
        const QSignalBlocker blocker(row.slider);
        // A stored 0 takes the fallback, as the slider's minimum would otherwise turn it into 1.
        // Other values are cut to the range: 250000 becomes 100000, while -5 is clamped to 0 and
        // then raised to 1 by the slider. Clamping in 64 bits before the cast keeps a huge number
        // from wrapping.
        row.slider->setValue(kilobytes == 0 ? fallback : int(std::clamp<int64_t>(kilobytes, 0, sliderMaximum)));
    }
    setSpeedLimitNetAct(row);
    const int64_t preset = Platform::UserDefaults::standardUserDefaults().integerForKey(row.presetKey);
    // setChecked does not emit idClicked, so showing the remembered preset does not run
    // speedLimitBtnAction. A number that is no preset's id gives a null button, and the ticks stay
    // as they are.
    if (QAbstractButton* button = row.presets->button(int(preset)))
        button->setChecked(true);
}

void AutoSpeedPane::storeSettings(Platform::Dictionary& shared)
{
    Platform::Array apps;
    for (const QString& path : _apps->paths())
        apps.emplace_back(path.toStdString());
    shared["speedLimitApp"] = std::move(apps);
    shared["SpeedLimitAppActivity"] = _chkAppActivity->isChecked();
    shared["SchedulerSpeedLimitEnable"] = _chkEnableWeekDaysLimit->isChecked();
    shared["SpeedLimitStartTime"] = dateWithTime(_loadedStart, _tpStartLimit->time());
    shared["SpeedLimitStopTime"] = dateWithTime(_loadedStop, _tpStopLimit->time());
    // The slider's KB/s is stored, so a stepper change reaches the settings through the slider
    // position that stepperSpeedLimitAction sets.
    shared["AutoSpeedLimitationValue"] = int64_t(_download.slider->value());
    shared["AutoSpeedUpLimitationValue"] = int64_t(_upload.slider->value());
    Platform::Array days;
    for (bool day : _viewWeekDays->days())
        days.emplace_back(int64_t(day ? 1 : 0));
    shared["SpeedLimitWeekDays"] = std::move(days);
}

void AutoSpeedPane::windowWillClose()
{
    _viewWeekDays->close();
}

// Carries the slider to the stepper and the text. speedStep gets the slider's KB/s and the
// stepper's present step, and answers with the value in bytes per second, the next step and
// whether the text shows decimals. The final 0 stands where the stepper's handler passes
// `previous`.
void AutoSpeedPane::setSpeedLimitNetAct(SpeedRow& row)
{
    const SpeedStepper::Shown shown =
        SpeedStepper::speedStep(SpeedStepper::Source::slider, row.slider->value(), row.stepper->singleStep(), 0);
    row.previous = shown.previous;
    // Without the block, setValue would run stepperSpeedLimitAction, which would set the slider
    // again while the user is dragging it.
    const QSignalBlocker blocker(row.stepper);
    row.stepper->setSingleStep(int(shown.increment));
    row.stepper->setValue(int(shown.value));
    row.text->setText(speedText(shown.value, shown.showDecimal));
}

// Carries the stepper to the slider and the text. speedStep gets the value the arrows just
// produced together with the remembered `previous`; the value and step it answers with are put
// back into the stepper, so the next click moves by the new step.
void AutoSpeedPane::stepperSpeedLimitAction(SpeedRow& row)
{
    const SpeedStepper::Shown shown = SpeedStepper::speedStep(SpeedStepper::Source::stepper, row.stepper->value(),
                                                              row.stepper->singleStep(), row.previous);
    row.previous = shown.previous;
    {
        // The stepper is changed inside its own valueChanged handler, so without this block the
        // handler could enter itself.
        const QSignalBlocker blocker(row.stepper);
        row.stepper->setSingleStep(int(shown.increment));
        row.stepper->setValue(int(shown.value));
    }
    row.text->setText(speedText(shown.value, shown.showDecimal));
    // An unblocked slider would run setSpeedLimitNetAct, which works the stepper out anew from
    // whole KB/s and replaces `previous`.
    const QSignalBlocker blocker(row.slider);
    row.slider->setValue(int(shown.slider));
}

void AutoSpeedPane::speedLimitBtnAction(SpeedRow& row, int presetKilobytes)
{
    // The chosen preset goes to the user defaults at the click itself; storeSettings does not
    // carry it.
    Platform::UserDefaults::standardUserDefaults().setObject(presetKilobytes, row.presetKey);
    setSpeedLimitNetAct(row);
}

void AutoSpeedPane::addAppAction()
{
    // The dialog answers through the callback, and without a path the list stays as it is.
    FileDialogs::shared().chooseOpenFile(window(), QStringLiteral("/usr/share/applications"),
                                         {QStringLiteral("*.desktop"), QStringLiteral("*")},
                                         [this](std::optional<QString> path) {
                                             if (path)
                                                 addAppPanelDidEnd(*path);
                                         });
}

void AutoSpeedPane::addAppPanelDidEnd(const QString& path)
{
    // The model decides whether the path goes in. The ownProgram outcome brings a warning,
    // alreadyListed selects the row that holds the path, and any other outcome needs nothing
    // further here.
    const SmartSpeedApps::Added added = _apps->add(path);
    if (added.outcome == SmartSpeedApps::Adding::ownProgram) {
        AlertRequest request;
        request.style = AlertRequest::Style::Warning;
        request.messageText = Localized::text("msgErrSmartSpeedAddingApp");
        request.informativeText = Localized::text("infoErrSmartSpeedAddingApp");
        request.buttons = {Localized::text("OKButton")};
        AlertPresenter::shared().beginSheet(window(), request, {});
        return;
    }
    if (added.outcome == SmartSpeedApps::Adding::alreadyListed)
        _appView->selectionModel()->select(_apps->index(added.row), QItemSelectionModel::ClearAndSelect);
}

void AutoSpeedPane::removeAppAction()
{
    const QModelIndexList selected = _appView->selectionModel()->selectedIndexes();
    if (!selected.isEmpty())
        _apps->remove(selected.front().row());
}

void AutoSpeedPane::buttonEnableWeekDaysAction()
{
    const bool on = _chkEnableWeekDaysLimit->isChecked();
    // The list type is spelled out because the pointers are of different classes, from which no
    // common element type could be deduced. Disabled controls keep their values, and storeSettings
    // writes them even with the box unticked.
    for (QWidget* control : std::initializer_list<QWidget*>{_tpStartLimit, _tpStopLimit, _btnWeekDays})
        control->setEnabled(on);
}

void AutoSpeedPane::updateWeekDaysBtnTitle()
{
    _btnWeekDays->setText(WeekDaysPopup::title(_viewWeekDays->days(), WeekDaysPopup::shortNames()));
}
