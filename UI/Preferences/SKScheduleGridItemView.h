#pragma once
// One hour of one day in the schedule grid, filled with its state's colour. It takes no mouse events itself: the
// grid takes the press (so the drag that follows stays with it) and hands it to the cell under the mouse.

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <cstdint>

class SKScheduleGridItemView : public QWidget {
    Q_OBJECT
public:
    SKScheduleGridItemView(const QRect& frame, int hour, int64_t dayOfWeek, int state, QWidget* parent);

    int state() const { return _state; }
    void setState(int state);
    int hour() const { return _hour; }
    int64_t dayOfWeek() const { return _dayOfWeek; }

    // A press on the cell: 1 turns to 0, any other state to 1.
    void mouseDown();
    // The cell when the point (in the grid's coordinates) lies in its frame, else null.
    SKScheduleGridItemView* hitTest(QPointF point);
    // Light grey in a disabled grid, else the colour of the state.
    QColor stateColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _state;
    int _hour;
    int64_t _dayOfWeek;
};
