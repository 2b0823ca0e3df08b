/*
 * A cell keeps its hour and day for life, while its state changes through setState, which
 * mouseDown also uses, so a repaint follows either way. The widget's geometry decides both where
 * the cell is drawn and which points hitTest accepts. Painting asks stateColor afresh each time,
 * so the fill follows both the state and the enabled flag.
 */
#include "UI/Preferences/SKScheduleGridItemView.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

SKScheduleGridItemView::SKScheduleGridItemView(const QRect& frame, int hour, int64_t dayOfWeek, int state,
                                               QWidget* parent)
    : QWidget(parent), _state(state), _hour(hour), _dayOfWeek(dayOfWeek)
{
    setGeometry(frame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SKScheduleGridItemView::setState(int state)
{
    _state = state;
    update();
}

void SKScheduleGridItemView::mouseDown()
{
    setState(_state == 1 ? 0 : 1);
}

SKScheduleGridItemView* SKScheduleGridItemView::hitTest(QPointF point)
{
    // Half-open, as a frame is: the one-point gaps between cells belong to no cell.
    const QRectF frame(geometry());
    // A cell 20 wide at x 10 takes 29.9 but not 30, which QRectF::contains would also accept.
    const bool inside = point.x() >= frame.left() && point.x() < frame.left() + frame.width() &&
                        point.y() >= frame.top() && point.y() < frame.top() + frame.height();
    return inside ? this : nullptr;
}

QColor SKScheduleGridItemView::stateColor() const
{
    if (!isEnabled())
        return QColor(200, 200, 200);
    switch (_state) {
    case 0:
        return QColor::fromRgbF(161 / 255.0f, 162 / 255.0f, 160 / 255.0f, 0.8f);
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

void SKScheduleGridItemView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), stateColor());
}
