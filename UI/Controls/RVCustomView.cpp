/*
 * Paints a container's background from public fields that are read afresh on each paint. The
 * branches return early, so their order is the precedence: a centre image beats a colour, a colour
 * beats the strip, and the strip beats the overlay. Setting a field does not schedule a repaint by
 * itself.
 */
#include "UI/Controls/RVCustomView.h"

#include "UI/Controls/ImageStore.h"
#include "UI/Controls/RoundedRectangle.h"
#include "UI/Controls/Shadows.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

RVCustomView::RVCustomView(QWidget* parent) : QWidget(parent) {}

void RVCustomView::setIsDisable(bool disable)
{
    _isDisable = disable;
    // Only mouse hit testing changes; isEnabled() stays as it was, so keyboard input can still
    // arrive.
    setAttribute(Qt::WA_TransparentForMouseEvents, disable);
}

void RVCustomView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRectF bounds(rect());
    if (!cBg.isEmpty()) {
        ImageStore::drawThreePartImage(painter, bounds, lBg, cBg, rBg);
        return;
    }
    if (backgroundColor.isValid()) {
        painter.fillRect(event->rect(), backgroundColor);
        return;
    }
    if (isClearBG) {
        // A 38-px strip whose bottom hangs 2 px below the view.
        ImageStore::drawImage(painter, QRectF(0, bounds.height() - 36, bounds.width(), 38), "bg-bottom");
        return;
    }
    // OverlayBG starts out true, so the image and pattern code below runs only once the owner has
    // cleared it.
    if (OverlayBG) {
        painter.fillRect(event->rect(), QColor(0, 0, 0, 128));
        if (shadowForSubview)
            drawShadowForSubView(painter);
        return;
    }
    if (ResizeBG) {
        const qreal imageHeight = ImageStore::naturalSize(backgroundImage).height();
        ImageStore::drawImage(painter, QRectF(0, 1, bounds.width() - 1, imageHeight), backgroundImage);
    } else {
        // A background image whose size comes back invalid or empty gives way to "bg-main".
        const QSize size = ImageStore::naturalSize(backgroundImage);
        ImageStore::drawTiled(painter, bounds, size.isValid() && !size.isEmpty() ? backgroundImage : "bg-main");
    }
    if (ShowGradient && isInvertGradient)
        painter.fillRect(event->rect(), Qt::white);
}

void RVCustomView::drawShadowForSubView(QPainter& painter)
{
    // Children come in stacking order, hidden ones included, so raise() or lower() can change
    // which one is first.
    const QList<QWidget*> subviews = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    if (subviews.isEmpty())
        return;
    // The first child shows lifted over the dimmed background.
    const QPainterPath outline = RoundedRectangle::bezierPathWithRoundedRect(QRectF(subviews.first()->geometry()), 8);
    Shadows::drawDropShadow(painter, outline, Qt::black, QPointF(0, 0), 10);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outline, QColor(0, 0, 0, 128));
    painter.restore();
}
