#pragma once
// Blurred shadows for QPainter, which has none of its own: a drop shadow under a shape, and an inner shadow
// along the inside of a shape's edge. Both leave the painter as they found it.

#include <QtCore/QPointF>
#include <QtGui/QColor>
#include <QtGui/QPainterPath>

class QPainter;

namespace Shadows {

// The shape's shadow: the shape filled with `color`, moved by `offset` and blurred by `blurRadius`.
void drawDropShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, QPointF offset,
                    qreal blurRadius);

// Inside the shape only: the shadow that the area outside the shape, moved by `offset` and blurred,
// casts over the shape's edge.
void fillWithInnerShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, QPointF offset,
                         qreal blurRadius);

} // namespace Shadows
