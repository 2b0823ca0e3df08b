#pragma once
// The Scheduler pane's week grid: 7 day columns, Sunday first, by 24 hour rows, under day labels and beside hour
// labels. A press turns the cell under it on (or off, when it was on) and a drag paints that state over every
// cell it crosses. Each change is stored 1 s after the last one as the settings' "SpeedLimitSchedule" and
// announced with scheduleChanged, or at once when the grid goes before that. It reads
// the schedule once, when made; a missing one is stored as an empty week a second later. It starts disabled: the
// pane enables it.

#include "Platform/Debouncer.h"
#include "Platform/Value.h"
#include "UI/Preferences/ScheduleWeek.h"

#include <QtCore/QPointF>
#include <QtWidgets/QWidget>

#include <vector>

class QLabel;
class SKScheduleGridItemView;

class SKScheduleGridView : public QWidget {
    Q_OBJECT
public:
    // At the frame, laid out for its size; disabled.
    explicit SKScheduleGridView(const QRect& frame, QWidget* parent = nullptr);
    ~SKScheduleGridView() override;

    const ScheduleWeek& week() const { return _week; }
    // The state the current drag paints; -1 when its press hit no cell.
    int currentState() const { return _currentState; }
    // Sunday's 24 cells in hour order, then Monday's, and so on.
    const std::vector<SKScheduleGridItemView*>& items() const { return _items; }

    // Redraws every cell, after the grid was enabled or disabled.
    void refreshItems();
    // The first cell whose frame holds the point (in the grid's coordinates), or null.
    SKScheduleGridItemView* getViewForEvent(QPointF point) const;
    // Gives the cell the state, writes it into the week and stores the week a second later.
    void setState(int state, SKScheduleGridItemView* item);

signals:
    // The week was stored in the settings.
    void scheduleChanged(const Platform::Value& week);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void loadScheduleList();
    void initUI();
    void saveScheduleList();
    void storeSchedule();
    QLabel* labelWithString(const QString& text, const QRect& rect);
    void addWeekLabel(int day, const QRect& rect);

    ScheduleWeek _week;
    int _currentState = -1;
    QPointF _startPoint;
    QPointF _endPoint;
    std::vector<SKScheduleGridItemView*> _items;
    Platform::Debouncer _saver;
};
