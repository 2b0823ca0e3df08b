#pragma once
// Rounded outlines and the grid's line test.

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QPainterPath>

namespace RoundedRectangle {

// Corners as they look on screen.
enum Corner { TopLeft = 1, BottomLeft = 2, TopRight = 4, BottomRight = 8, AllCorners = 15 };

// A closed outline of the rectangle whose corners in `corners` are rounded by arcs of `radius`, clamped to half
// the shorter side; the other corners are square. Mask 0 gives the plain rectangle.
QPainterPath bezierPathWithRoundedRect(const QRectF& rect, float radius, int corners = AllCorners);

// Whether an integer point of the span between the two points (each coordinate from the smaller truncated value,
// inclusive, to the larger, exclusive; the single value when both are equal) lies inside the rectangle.
bool intersectLineWith(QPointF start, QPointF end, const QRectF& rect);

} // namespace RoundedRectangle
