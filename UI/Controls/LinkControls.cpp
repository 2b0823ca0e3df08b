/*
 * Limits a button's clicks to its ellipse and makes a label act as a link. The label drops its
 * underline while pressed, shows it when dragged outside, and emits its signal on a release
 * inside.
 */
#include "UI/Controls/LinkControls.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QRegion>

bool RVButton::hitButton(const QPoint& pos) const
{
    const double a = width() / 2.0;
    const double b = height() / 2.0;
    if (a <= 0 || b <= 0)
        return false;
    // Adding 0.5 tests the pixel's centre. On a 20 by 20 button, pixel (0, 0) gives 0.95² + 0.95²
    // = 1.805 and misses, while (10, 0) gives 0.905 and hits.
    const double dx = (pos.x() + 0.5 - a) / a;
    const double dy = (pos.y() + 0.5 - b) / b;
    return dx * dx + dy * dy <= 1.0;
}

void RVButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    // The mask hands clicks in the corners to the widgets behind the button.
    setMask(QRegion(rect(), QRegion::Ellipse));
}

RVButtonTextField::RVButtonTextField(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    _linkFont = font();
    _linkFont.setPixelSize(13);
    setFont(_linkFont);
    setTextFormat(Qt::PlainText);
}

void RVButtonTextField::setLinkFont(const QFont& font)
{
    _linkFont = font;
    // The stored font is kept apart from the underline, which is carried over here.
    restyle(isUnderlined());
}

void RVButtonTextField::restyle(bool underline)
{
    QFont f = _linkFont;
    f.setUnderline(underline);
    setFont(f);
}

void RVButtonTextField::mousePressEvent(QMouseEvent* event)
{
    restyle(false);
    event->accept();
}

void RVButtonTextField::mouseMoveEvent(QMouseEvent* event)
{
    restyle(!rect().contains(event->position().toPoint()));
    event->accept();
}

void RVButtonTextField::mouseReleaseEvent(QMouseEvent* event)
{
    restyle(true);
    event->accept();
    if (rect().contains(event->position().toPoint()))
        emit buttonTextAction();
}
