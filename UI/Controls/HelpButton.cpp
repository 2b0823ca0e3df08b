/*
 * Paints a small disc with a centred character, using palette colours and a darker fill while
 * pressed. The text and tool tip are set once, at construction.
 */
#include "UI/Controls/HelpButton.h"

#include "UI/Controls/Localized.h"

#include <QtGui/QPainter>

KavoHelpButton::KavoHelpButton(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("helpButton"));
    setFixedSize(size, size);
    setFocusPolicy(Qt::NoFocus);
    setText(QStringLiteral("?"));
    setToolTip(Localized::text("menuManual"));
}

void KavoHelpButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    painter.setPen(QPen(colors.color(QPalette::Mid), 1));
    painter.setBrush(isDown() ? colors.color(QPalette::Mid) : colors.color(QPalette::Button));
    // The half-pixel inset keeps the one-pixel outline inside the widget: a 20 by 20 button gets
    // an ellipse from 0.5 to 19.5, whose stroke reaches 0 and 20 without being cut.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    QFont font = this->font();
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(colors.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter, text());
}
