#pragma once
// The days of the automatic limit's time window: seven boxes, Sunday first, in a popup beside the button that
// opens it; a click elsewhere closes it. The boxes hold the days themselves; the button's title sums them up.

#include <QtCore/QStringList>
#include <QtWidgets/QFrame>

#include <array>

class QCheckBox;

class WeekDaysPopup : public QFrame {
    Q_OBJECT
public:
    using Days = std::array<bool, 7>; // Sunday first

    explicit WeekDaysPopup(QWidget* parent);

    Days days() const;
    // Only the first `count` days are set; the others keep their boxes.
    void setDays(const Days& days, size_t count = 7);
    // Opens beside the right edge of `anchor`.
    void showBeside(QWidget* anchor);
    QCheckBox* box(int day) const { return _boxes[size_t(day)]; }

    // Every day, the work days, the weekend, none, or else the checked days' short names (Sunday first), each
    // followed by a blank.
    static QString title(const Days& days, const QStringList& shortNames);
    // The locale's short day names, Sunday first.
    static QStringList shortNames();

signals:
    void daysChanged();

private:
    std::array<QCheckBox*, 7> _boxes{};
};
