/*
 * Builds rounded outlines as painter paths, and tests whether the box spanned by two points
 * reaches into a rectangle. Neither function keeps any state.
 */
#include "UI/Controls/RoundedRectangle.h"

#include <algorithm>
#include <cmath>

namespace RoundedRectangle {

QPainterPath bezierPathWithRoundedRect(const QRectF& rect, float radius, int corners)
{
    // The radius is held between 0 and half the shorter side, so arcs cannot overlap: a 10 by 6
    // rectangle with radius 8 gets 3.
    const float r = std::max(0.0f, std::min(radius, float(std::min(rect.width(), rect.height()) / 2)));
    const qreal d = 2 * qreal(r);
    if (r <= 0)
        corners = 0;
    QPainterPath path;
    // Clockwise on screen from the top-left corner; each rounded corner is a quarter circle of the inset corner.
    if (corners & TopLeft) {
        path.moveTo(rect.left(), rect.top() + r);
        // Qt measures angles counter-clockwise from three o'clock, so a sweep of -90 runs
        // clockwise. arcTo() also draws the straight edge from the current point to the start of
        // the arc.
        path.arcTo(QRectF(rect.left(), rect.top(), d, d), 180, -90);
    } else {
        path.moveTo(rect.topLeft());
    }
    if (corners & TopRight)
        path.arcTo(QRectF(rect.right() - d, rect.top(), d, d), 90, -90);
    else
        path.lineTo(rect.topRight());
    if (corners & BottomRight)
        path.arcTo(QRectF(rect.right() - d, rect.bottom() - d, d, d), 0, -90);
    else
        path.lineTo(rect.bottomRight());
    if (corners & BottomLeft)
        path.arcTo(QRectF(rect.left(), rect.bottom() - d, d, d), 270, -90);
    else
        path.lineTo(rect.bottomLeft());
    path.closeSubpath();
    return path;
}

namespace {

struct Span {
    long first;
    long last; // inclusive
};

// Whole numbers from the smaller end up to, but without, the larger: 2.7 and 5.2 give 2 to 4 in
// either order. Ends that truncate alike give that single number.
Span spanOf(double a, double b)
{
    const long ia = long(std::trunc(a));
    const long ib = long(std::trunc(b));
    if (ia == ib)
        return {ia, ia};
    return {std::min(ia, ib), std::max(ia, ib) - 1};
}

} // namespace

bool intersectLineWith(QPointF start, QPointF end, const QRectF& rect)
{
    const Span xs = spanOf(start.x(), end.x());
    const Span ys = spanOf(start.y(), end.y());
    // Only the part of each span that can meet the rectangle needs looking at.
    const long x0 = std::max(xs.first, long(std::floor(rect.left())));
    const long x1 = std::min(xs.last, long(std::ceil(rect.right())));
    const long y0 = std::max(ys.first, long(std::floor(rect.top())));
    const long y1 = std::min(ys.last, long(std::ceil(rect.bottom())));
    // Checks whole-number points only; the rectangle's left and top edges count as inside, its
    // right and bottom edges do not.
    for (long x = x0; x <= x1; ++x)
        for (long y = y0; y <= y1; ++y)
            if (x >= rect.left() && x < rect.right() && y >= rect.top() && y < rect.bottom())
                return true;
    return false;
}

} // namespace RoundedRectangle
