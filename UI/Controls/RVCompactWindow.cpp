/*
 * Gives the compact window a rounded background that follows the light or dark look. The window
 * supplies only a frameless, translucent surface; the view fills its own rectangle and asks for
 * the look again on each paint.
 */
#include "UI/Controls/RVCompactWindow.h"

#include "UI/Controls/Appearance.h"
#include "UI/Controls/ColorWithWindowsValues.h"

#include <QtGui/QPainter>

RVCompactWindow::RVCompactWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    // Without this the corners outside the rounded rectangle would show an opaque window
    // background.
    setAttribute(Qt::WA_TranslucentBackground);
}

RVCompactView::RVCompactView(QWidget* parent) : QWidget(parent) {}

QLinearGradient RVCompactView::viewBackgroundGradient(const QRectF& bounds)
{
    // Widget y grows downwards, so stop 0 is the lower edge.
    QLinearGradient gradient(bounds.bottomLeft(), bounds.topLeft());
    gradient.setColorAt(0, QColor(238, 238, 238));
    gradient.setColorAt(1, QColor(249, 249, 249));
    return gradient;
}

void RVCompactView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF bounds(rect());
    if (Appearance::isDark())
        painter.setBrush(ColorWithWindowsValues::windowBackgroundColor());
    else
        painter.setBrush(viewBackgroundGradient(bounds));
    painter.drawRoundedRect(bounds, cornerRadius, cornerRadius);
}
