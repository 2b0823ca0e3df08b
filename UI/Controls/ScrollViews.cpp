/*
 * Joins split panes without a divider and scrolls content with bars that paint only a rounded
 * knob. The scroll area installs its own bars on construction, and each bar asks the style where
 * its knob lies.
 */
#include "UI/Controls/ScrollViews.h"

#include <QtGui/QPainter>
#include <QtWidgets/QStyleOptionSlider>

KavoSplitView::KavoSplitView(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent)
{
    setHandleWidth(0);
    setChildrenCollapsible(false);
}

QRect RVScroller::knobRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

void RVScroller::paintEvent(QPaintEvent*)
{
    // An empty range leaves nothing to scroll, so not even a knob is drawn.
    if (maximum() <= minimum())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF knob = QRectF(knobRect()).adjusted(2, 2, -2, -2);
    // Half the shorter side makes the ends semicircles: a 16 x 60 knob shrinks to 12 x 56 and gets
    // radius 6.
    const qreal radius = std::min(knob.width(), knob.height()) / 2;
    QColor color = palette().color(QPalette::WindowText);
    color.setAlpha(isSliderDown() ? 140 : 90);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(knob, radius, radius);
}

QNScrollViewWithOverlayScrollers::QNScrollViewWithOverlayScrollers(QWidget* parent) : QScrollArea(parent)
{
    setScrollers();
}

void QNScrollViewWithOverlayScrollers::setScrollers()
{
    // The scroll area takes ownership of each bar and deletes the one it replaces.
    setHorizontalScrollBar(new QNOverlayScroller(Qt::Horizontal));
    setVerticalScrollBar(new QNOverlayScroller(Qt::Vertical));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}
