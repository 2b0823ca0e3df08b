#pragma once
// Named images: our own SVG artwork compiled in as ":/images/<name>.svg", or a painter registered under a name.
// Rendered at the device pixel ratio and cached. An unknown name gives a null pixmap, and drawing it draws
// nothing. Main thread only.

#include <QtCore/QRectF>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QPixmap>

#include <functional>

class QPainter;

namespace ImageStore {

// Draws the image over (0, 0, size) in logical coordinates.
using Painter = std::function<void(QPainter&, const QSizeF& size)>;

// Registers (or replaces) a painted image; `naturalSize` is the size the image has when asked for none.
void registerPainter(const QString& name, QSize naturalSize, Painter painter);

bool exists(const QString& name);
// The size the artwork was drawn at; invalid for an unknown name.
QSize naturalSize(const QString& name);

// The image at `size` (its natural size when invalid) for a device pixel ratio `dpr`; null when unknown.
QPixmap named(const QString& name, QSize size = {}, qreal dpr = 0); // dpr 0: the application's

// Scaled into the target rectangle.
void drawImage(QPainter& painter, const QRectF& target, const QString& name);
// Left cap and right cap at their natural widths, scaled to the frame's height; the centre stretched between.
void drawThreePartImage(QPainter& painter, const QRectF& frame, const QString& left, const QString& centre,
                        const QString& right);
// The image repeated at its natural size from the rectangle's top-left corner, clipped to the rectangle.
void drawTiled(QPainter& painter, const QRectF& rect, const QString& name);

} // namespace ImageStore
