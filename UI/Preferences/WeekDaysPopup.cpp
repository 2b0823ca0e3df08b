/*
 * Keeps a choice of days in seven check boxes, where index 0 is Sunday, and sums such a choice up
 * as text. days and setDays copy between the boxes and an array, and each box that toggles emits
 * daysChanged. title and shortNames need no popup, but must share the same Sunday-first order.
 */
#include "UI/Preferences/WeekDaysPopup.h"

#include "UI/Controls/Localized.h"

#include <QtCore/QLocale>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QVBoxLayout>

namespace {

// QLocale numbers Monday 1 to Sunday 7.
Qt::DayOfWeek dayOfWeek(int daySundayFirst)
{
    // Only Sunday moves, from 0 to 7; 1 to 6 already agree.
    return Qt::DayOfWeek(daySundayFirst == 0 ? 7 : daySundayFirst);
}

bool isWeekend(size_t daySundayFirst)
{
    // Saturday and Sunday, whatever the locale.
    return daySundayFirst == 0 || daySundayFirst == 6;
}

} // namespace

WeekDaysPopup::WeekDaysPopup(QWidget* parent) : QFrame(parent, Qt::Popup)
{
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    const QLocale locale;
    for (size_t day = 0; day < _boxes.size(); ++day) {
        _boxes[day] = new QCheckBox(locale.standaloneDayName(dayOfWeek(int(day)), QLocale::LongFormat), this);
        layout->addWidget(_boxes[day]);
        connect(_boxes[day], &QCheckBox::toggled, this, &WeekDaysPopup::daysChanged);
    }
}

WeekDaysPopup::Days WeekDaysPopup::days() const
{
    Days days{};
    for (size_t day = 0; day < days.size(); ++day)
        days[day] = _boxes[day]->isChecked();
    return days;
}

void WeekDaysPopup::setDays(const Days& days, size_t count)
{
    // Each box that changes emits daysChanged at once, so a receiver calling days() meanwhile can
    // see old and new days mixed.
    for (size_t day = 0; day < days.size() && day < count; ++day)
        _boxes[day]->setChecked(days[day]);
}

void WeekDaysPopup::showBeside(QWidget* anchor)
{
    // The centring below needs the final height: a 30 pixel anchor and a 190 pixel popup give y =
    // -80.
    adjustSize();
    move(anchor->mapToGlobal(QPoint(anchor->width(), (anchor->height() - height()) / 2)));
    show();
}

QString WeekDaysPopup::title(const Days& days, const QStringList& shortNames)
{
    int workDays = 0;
    int weekend = 0;
    for (size_t day = 0; day < days.size(); ++day)
        if (days[day])
            ++(isWeekend(day) ? weekend : workDays);
    if (workDays + weekend == 7)
        return Localized::text("prefBtnEveryday");
    if (weekend == 0 && workDays == 5)
        return Localized::text("prefBtnWeekDays");
    if (weekend == 2 && workDays == 0)
        return Localized::text("prefBtnWeekEnds");
    if (weekend == 0 && workDays == 0)
        return Localized::text("prefBtnNothing");
    QString title;
    // Monday and Wednesday give "Mon Wed " with English names; value() yields an empty string for
    // a missing name.
    for (size_t day = 0; day < days.size(); ++day)
        if (days[day])
            title += shortNames.value(int(day)) + ' ';
    return title;
}

QStringList WeekDaysPopup::shortNames()
{
    const QLocale locale;
    QStringList names;
    for (int day = 0; day < 7; ++day)
        names << locale.dayName(dayOfWeek(day), QLocale::ShortFormat);
    return names;
}
