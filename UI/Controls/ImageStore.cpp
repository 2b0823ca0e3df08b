/*
 * Image names are turned into pixmaps in one place: named() resolves an alias, settles size and
 * pixel ratio, looks in the cache, and otherwise renders through a registered painter or an SVG
 * renderer. The drawing functions all get their pixmaps from it. Painters, renderers and finished
 * pixmaps share one static store, and registering a painter drops the pixmaps that its name had
 * produced.
 */
#include "UI/Controls/ImageStore.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

#include <cmath>
#include <memory>

namespace ImageStore {

namespace {

// Names that show the same artwork as another.
const QHash<QString, QString>& aliases()
{
    // An alias is followed for one step only, so the right-hand names must be real ones. A painter
    // for an aliased image has to be registered under the right-hand name, because lookups never
    // use the left one.
    static const QHash<QString, QString> table = {
        {"taskL", "TaskBGLeft"},          {"taskC", "TaskBGCenter"},          {"taskR", "TaskBGRight"},
        {"taskSL", "TaskBGSelectedLeft"}, {"taskSC", "TaskBGSelectedCenter"}, {"taskSR", "TaskBGSelectedRight"},
    };
    return table;
}

struct PaintedImage {
    QSize size;
    Painter painter;
};

struct Store {
    QHash<QString, PaintedImage> painters;
    QHash<QString, std::shared_ptr<QSvgRenderer>> renderers; // null for a name without artwork
    QHash<QString, QPixmap> cache;
};

Store& store()
{
    static Store shared;
    return shared;
}

QString resolved(const QString& name)
{
    return aliases().value(name, name);
}

std::shared_ptr<QSvgRenderer> rendererFor(const QString& name)
{
    Store& s = store();
    auto it = s.renderers.find(name);
    if (it == s.renderers.end()) {
        std::shared_ptr<QSvgRenderer> renderer;
        const QString file = ":/images/" + name + ".svg";
        if (!name.isEmpty() && QFile::exists(file)) {
            renderer = std::make_shared<QSvgRenderer>(file);
            if (!renderer->isValid())
                renderer.reset();
        }
        // A failed lookup is stored as a null renderer too, so a missing or invalid file is not
        // tried again at each draw.
        it = s.renderers.insert(name, renderer);
    }
    return *it;
}

qreal deviceRatio(const QPainter& painter)
{
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

} // namespace

void registerPainter(const QString& name, QSize naturalSize, Painter painter)
{
    Store& s = store();
    s.painters.insert(name, PaintedImage{naturalSize, std::move(painter)});
    // Cache keys begin with the name and '@'. Including the '@' in the prefix keeps "task" from
    // also removing the pixmaps of "taskbar".
    for (auto it = s.cache.begin(); it != s.cache.end();)
        it = it.key().startsWith(name + '@') ? s.cache.erase(it) : std::next(it);
}

bool exists(const QString& name)
{
    return naturalSize(name).isValid();
}

QSize naturalSize(const QString& name)
{
    const QString real = resolved(name);
    // A registered painter wins over an SVG of the same name, here and in named().
    if (auto it = store().painters.constFind(real); it != store().painters.constEnd())
        return it->size;
    if (auto renderer = rendererFor(real))
        return renderer->defaultSize();
    return {};
}

QPixmap named(const QString& name, QSize size, qreal dpr)
{
    const QString real = resolved(name);
    // An invalid size asks for the natural one. An unknown name leaves it invalid, and a size with
    // a zero side is refused below, so both end in a null pixmap.
    if (!size.isValid())
        size = naturalSize(real);
    if (!size.isValid() || size.isEmpty())
        return {};
    if (dpr <= 0)
        dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;

    Store& s = store();
    // The key holds everything that changes the pixels: "folder" at 16 by 16 for ratio 2 becomes
    // "folder@16x16x2".
    const QString key = QStringLiteral("%1@%2x%3x%4").arg(real).arg(size.width()).arg(size.height()).arg(dpr);
    if (auto it = s.cache.constFind(key); it != s.cache.constEnd())
        return *it;

    const auto painted = s.painters.constFind(real);
    const auto renderer = painted == s.painters.constEnd() ? rendererFor(real) : nullptr;
    if (painted == s.painters.constEnd() && !renderer)
        return {};
    // Rounding up keeps a fractional edge from being lost: 15 logical pixels at ratio 1.5 need
    // 22.5, so 23 are allocated. With the ratio set on the pixmap, the painting below works in
    // logical coordinates.
    QPixmap pixmap(QSize(std::ceil(size.width() * dpr), std::ceil(size.height() * dpr)));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        if (painted != s.painters.constEnd())
            painted->painter(p, QSizeF(size));
        else
            renderer->render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    s.cache.insert(key, pixmap);
    return pixmap;
}

void drawImage(QPainter& painter, const QRectF& target, const QString& name)
{
    if (target.isEmpty())
        return;
    // A target thinner than half a pixel would round to a zero side and draw nothing, so each side
    // is at least 1. The pixmap is then fitted to the exact fractional target.
    const QPixmap pixmap = named(name, target.size().toSize().expandedTo(QSize(1, 1)), deviceRatio(painter));
    if (!pixmap.isNull())
        painter.drawPixmap(target, pixmap, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
}

void drawThreePartImage(QPainter& painter, const QRectF& frame, const QString& left, const QString& centre,
                        const QString& right)
{
    if (frame.isEmpty())
        return;
    auto capWidth = [&](const QString& name) {
        const QSize natural = naturalSize(name);
        if (!natural.isValid() || natural.height() <= 0)
            return 0.0;
        return qreal(natural.width()); // caps keep their width, whatever the height
    };
    // The left cap takes its width first and the right cap gets what remains. With two caps of 8
    // in a frame 10 wide, the left gets 8, the right 2 and the centre 0, which drawImage skips. No
    // width can turn negative.
    const qreal leftWidth = std::min(capWidth(left), frame.width());
    const qreal rightWidth = std::min(capWidth(right), frame.width() - leftWidth);
    drawImage(painter, QRectF(frame.left(), frame.top(), leftWidth, frame.height()), left);
    drawImage(painter,
              QRectF(frame.left() + leftWidth, frame.top(), frame.width() - leftWidth - rightWidth, frame.height()),
              centre);
    drawImage(painter, QRectF(frame.right() - rightWidth, frame.top(), rightWidth, frame.height()), right);
}

void drawTiled(QPainter& painter, const QRectF& rect, const QString& name)
{
    const QPixmap tile = named(name, {}, deviceRatio(painter));
    if (tile.isNull() || rect.isEmpty())
        return;
    painter.drawTiledPixmap(rect, tile);
}

} // namespace ImageStore
