// Shows the week grid on a real X screen and writes SKScheduleGridView-<state>.png into the output folder, for a
// person to look at: a week holding every state (on, seeding only, download only, off and an unknown one) and the
// same week in a disabled grid, each in the light and the dark look. A cell whose colour on the screen is not its
// state's is a failed check.
//   schedule-grid-screenshots <folder for the PNGs>

#include "Model/Settings/KavoSettingsSingleton.h"
#include "ScreenshotProgram.h"
#include "UI/Controls/Appearance.h"
#include "UI/Controls/CheckBoxEdgeStyle.h"
#include "UI/Preferences/SKScheduleGridItemView.h"
#include "UI/Preferences/SKScheduleGridView.h"

#include <QtCore/QLocale>
#include <QtWidgets/QApplication>

#include <cstdlib>
#include <optional>

using Platform::Array;
using Platform::Dictionary;

namespace {

constexpr int kMargin = 16;
const QRect kGridFrame(kMargin, kMargin, 440, 425);

// Working hours on weekdays, seeding only on Saturday morning, download only on Sunday night, one unknown state.
int stateOf(int day, int hour)
{
    if (day >= 1 && day <= 5 && hour >= 9 && hour < 18)
        return 1;
    if (day == 6 && hour >= 6 && hour < 12)
        return 2;
    if (day == 0 && hour >= 20)
        return 3;
    if (day == 3 && hour == 2)
        return 9;
    return 0;
}

Array sampleWeek()
{
    Array week;
    for (int day = 0; day < 7; ++day) {
        Array hours;
        for (int hour = 0; hour < 24; ++hour) {
            Dictionary cell;
            cell["hour"] = hour;
            cell["state"] = stateOf(day, hour);
            hours.emplace_back(std::move(cell));
        }
        week.emplace_back(std::move(hours));
    }
    return week;
}

QColor expectedColour(int state, bool enabled)
{
    if (!enabled)
        return QColor(200, 200, 200);
    switch (state) {
    case 1:
        return QColor(4, 184, 164);
    case 2:
        return QColor(48, 136, 233);
    case 3:
        return QColor(0, 187, 9);
    default:
        return QColor(85, 85, 85);
    }
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

void shoot(const QString& folder, bool enabled, bool dark)
{
    const QString shot =
        QString("SKScheduleGridView-%1-%2").arg(enabled ? "four-states" : "disabled", dark ? "dark" : "light");
    qApp->setPalette(dark ? Appearance::darkPalette() : Appearance::lightPalette());
    QWidget host;
    host.setWindowTitle(shot);
    host.setAutoFillBackground(true);
    auto* grid = new SKScheduleGridView(kGridFrame, &host);
    grid->setEnabled(enabled);
    grid->refreshItems();
    host.resize(kGridFrame.width() + 2 * kMargin, kGridFrame.height() + 2 * kMargin);
    host.move(40, 40);
    host.show();
    Screenshots::waitUntilShown(host, shot);
    TestSupport::runLoopFor(std::chrono::milliseconds(150));
    const QImage image = Screenshots::grabFromScreen(*grid);
    Screenshots::save(image, folder, shot);

    // Every state but the translucent off state, whose colour depends on the window behind it.
    for (SKScheduleGridItemView* item : grid->items()) {
        if (enabled && item->state() == 0)
            continue;
        const QPoint at = item->geometry().center();
        const QColor seen = image.pixelColor(at);
        if (!near(seen, expectedColour(item->state(), enabled)))
            Screenshots::fail(shot, QString("day %1 hour %2 in state %3 shows %4")
                                        .arg(item->dayOfWeek())
                                        .arg(item->hour())
                                        .arg(item->state())
                                        .arg(seen.name()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<QString> folder = Screenshots::outputFolder(argc, argv);
    if (!folder)
        return 2;
    Screenshots::ScratchHome home;
    QApplication app(argc, argv);
    CheckBoxEdgeStyle::install(app);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    KavoSettingsSingleton::setSettingObject(sampleWeek(), "SpeedLimitSchedule");
    for (bool dark : {false, true})
        for (bool enabled : {true, false})
            shoot(*folder, enabled, dark);
    return Screenshots::exitStatus();
}
