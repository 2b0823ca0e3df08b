/*
 * Paints soft shadows by drawing a shape into an alpha mask, blurring the mask and using it to cut
 * out a flat colour. Both public functions widen the shape's bounds by a margin, pass a paint
 * callback to the shared image builder and draw the resulting image at the area's top left. They
 * differ in what the callback fills: the shape itself, or everything around it. The mask is built
 * in device pixels, so shadows stay sharp in scale on high-density screens.
 */
#include "UI/Controls/Shadows.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>
#include <vector>

namespace Shadows {

namespace {

// Three box blurs of the alpha channel come close to a Gaussian of the radius.
void blurAlpha(QImage& image, int radius)
{
    if (radius <= 0)
        return;
    const int w = image.width();
    const int h = image.height();
    // Pixels taken on each side of the centre: radius 4 gives 2, a window of 5; radius 1 still
    // gives 1, a window of 3.
    const int box = std::max(1, radius / 2);
    std::vector<int> line(std::max(w, h));
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w;
        const int length = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto at = [&](int i) -> uchar& { return horizontal ? image.scanLine(o)[i] : image.scanLine(i)[o]; };
            // The window reads source values that the loop below has already overwritten in the
            // image, so it works from a copy.
            for (int i = 0; i < length; ++i)
                line[i] = at(i);
            int sum = 0;
            for (int i = -box; i <= box; ++i)
                sum += line[std::clamp(i, 0, length - 1)];
            for (int i = 0; i < length; ++i) {
                at(i) = uchar(sum / (2 * box + 1));
                // Slides the window by one: the pixel entering on the right is added, the one
                // leaving on the left dropped. Indexes past an end repeat the edge pixel.
                sum += line[std::min(i + box + 1, length - 1)] - line[std::max(i - box, 0)];
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
}

// The mask painted by `paint` in an alpha image covering `area` (device pixels), blurred, coloured.
template <class Paint>
QImage shadowImage(const QRectF& area, qreal dpr, const QColor& color, qreal blurRadius, Paint paint)
{
    const QSize size(std::ceil(area.width() * dpr), std::ceil(area.height() * dpr));
    QImage mask(size, QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The scope ends the painter before the blur touches the mask's pixels.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.translate(-area.topLeft());
        paint(p);
    }
    blurAlpha(mask, int(std::lround(blurRadius * dpr)));
    QImage shadow(size, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        QPainter p(&shadow);
        p.fillRect(shadow.rect(), color);
        // Keeps the colour only in proportion to the mask's alpha, so a half-covered pixel of a
        // half-transparent colour ends up a quarter opaque.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    // Set last, so that the painter above fills and composes in device pixels while the caller
    // draws the image at its logical size.
    shadow.setDevicePixelRatio(dpr);
    return shadow;
}

qreal ratioOf(const QPainter& painter)
{
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

} // namespace

void drawDropShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, QPointF offset, qreal blurRadius)
{
    // Room for the blur to fade out before the image ends: radius 2 adds 6 on every side.
    const qreal margin = 2 * blurRadius + 2;
    const QRectF area = shape.boundingRect().translated(offset).adjusted(-margin, -margin, margin, margin);
    const QImage shadow = shadowImage(area, ratioOf(painter), color, blurRadius,
                                      [&](QPainter& p) { p.fillPath(shape.translated(offset), Qt::black); });
    painter.save();
    painter.drawImage(area.topLeft(), shadow);
    painter.restore();
}

void fillWithInnerShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, QPointF offset,
                         qreal blurRadius)
{
    const qreal margin = 2 * blurRadius + 2;
    const QRectF area = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    const QImage shadow = shadowImage(area, ratioOf(painter), color, blurRadius, [&](QPainter& p) {
        QPainterPath outside;
        // Reaches a further margin beyond the image, so the filled surroundings have no edge of
        // their own inside it.
        outside.addRect(area.adjusted(-margin, -margin, margin, margin));
        p.fillPath(outside.subtracted(shape.translated(offset)), Qt::black);
    });
    painter.save();
    // Intersecting keeps the caller's clip in force while limiting the shadow to the shape.
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.drawImage(area.topLeft(), shadow);
    painter.restore();
}

} // namespace Shadows
