/*
 * A vertical gradient is painted inside a path with rounded bottom corners, with a darker line on
 * the top row. The bar looks active only when both its window and the application are active, so
 * changes of either trigger a repaint.
 */
#include "UI/Controls/KavoBottomBarView.h"

#include "UI/Controls/RoundedRectangle.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>

KavoBottomBarView::KavoBottomBarView(QWidget* parent) : QWidget(parent)
{
    // The application's state can change the colours, so a repaint follows each change of it.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, qOverload<>(&QWidget::update));
}

QPainterPath KavoBottomBarView::clippingPathWithRect(const QRectF& rect, qreal radius)
{
    return RoundedRectangle::bezierPathWithRoundedRect(rect, float(radius),
                                                       RoundedRectangle::BottomLeft | RoundedRectangle::BottomRight);
}

void KavoBottomBarView::paintEvent(QPaintEvent*)
{
    // The light colours in both looks.
    const bool active = window()->isActiveWindow() && QGuiApplication::applicationState() == Qt::ApplicationActive;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(clippingPathWithRect(QRectF(rect()), 4));
    QLinearGradient gradient(0, 0, 0, height());
    // An inactive bar gets the same grey at both stops and so looks flat.
    gradient.setColorAt(0, active ? QColor(232, 232, 232) : QColor(246, 246, 246));
    gradient.setColorAt(1, active ? QColor(211, 211, 211) : QColor(246, 246, 246));
    painter.fillRect(rect(), gradient);
    painter.fillRect(QRect(0, 0, width(), 1), QColor(183, 183, 183));
}

bool KavoBottomBarView::event(QEvent* event)
{
    // Qt passes these events on from the window to its child widgets, which is how the bar hears
    // of them.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        update();
    return QWidget::event(event);
}
