/*
 * Lays out and paints a tag row's two labels from the stored name and count. The count's place is
 * derived from the name's, so whatever widens or cuts the name moves the count with it. Measuring
 * and painting share font(); with different fonts the computed widths would not match the drawn
 * text.
 */
#include "UI/MainWindow/TagPanel/KavoTagView.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QPalette>

#include <algorithm>
#include <cmath>

namespace {

constexpr int leftMargin = 10;
constexpr int maxNameWidth = 130;
constexpr int countGap = 4;

} // namespace

QString KavoTagView::countText() const
{
    return QStringLiteral("(%1)").arg(_count);
}

QColor KavoTagView::textColor(const QPalette& palette) const
{
    if (isHighlight)
        return Qt::white;
    if (isSelected)
        return selectedTextColor();
    return palette.color(QPalette::Text);
}

QFont KavoTagView::font()
{
    QFont font;
    font.setPixelSize(12);
    return font;
}

QRect KavoTagView::nameRect(const QRect& bounds) const
{
    // Whole pixels rounded up, so that a name that fits is never cut.
    const int width = std::min(int(std::ceil(QFontMetricsF(font()).horizontalAdvance(_name))), maxNameWidth);
    return {bounds.left() + leftMargin, bounds.top(), width, bounds.height()};
}

QRect KavoTagView::countRect(const QRect& bounds) const
{
    const int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(countText())));
    // QRect::right() is left + width - 1, hence the + 1. With bounds starting at 0 and a name 60
    // wide, the name covers 10 to 69 and the count starts at 74.
    return {nameRect(bounds).right() + 1 + countGap, bounds.top(), width, bounds.height()};
}

void KavoTagView::paint(QPainter& painter, const QRect& bounds, const QPalette& palette) const
{
    painter.save();
    painter.setFont(font());
    painter.setPen(textColor(palette));
    const QRect name = nameRect(bounds);
    painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font()).elidedText(_name, Qt::ElideRight, name.width()));
    painter.drawText(countRect(bounds), Qt::AlignLeft | Qt::AlignVCenter, countText());
    painter.restore();
}
