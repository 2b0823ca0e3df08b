/*
 * Draws the download and upload speeds as pills on the application icon and hands the result to a
 * callback. Each report goes through iconUpdateWithDownloadSpeed, which compares it with the last
 * speeds kept in the two fields and calls drawIcon only on a change. The download field also
 * carries the state: -1 for the plain icon, 0 at the start or after a held speed has run out, and
 * above 0 for the speed on show.
 */
#include "UI/MainWindow/DockSpeedIcon.h"

#include "Model/Helpers/StringFormSize.h"
#include "UI/Controls/ImageStore.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>

namespace {

QImage baseIcon()
{
    const QSize tile(DockSpeedIcon::tileSize, DockSpeedIcon::tileSize);
    return ImageStore::named(QStringLiteral("kavoicon"), tile, 1.0).toImage();
}

// One speed's pill: heights of the bottom edges of the pill, its arrow and its text above the icon's bottom.
struct SpeedRow {
    const char* arrow;
    int container;
    int arrowImage;
    int text;
};
// Heights count upward but painting counts downward: on the tile of 128 the download pill ends at
// y = 128 - 45 = 83 and the upload pill at 128 - 10 = 118.
constexpr SpeedRow downloadRow{"Download", 45, 54, 48};
constexpr SpeedRow uploadRow{"Upload", 10, 20, 13};

void drawSpeed(QPainter& painter, const SpeedRow& row, int64_t speed)
{
    const int size = DockSpeedIcon::tileSize;
    const QPixmap container = ImageStore::named(QStringLiteral("Container"), {}, 1.0);
    const QPixmap arrow = ImageStore::named(QLatin1String(row.arrow), {}, 1.0);
    painter.drawPixmap(0, size - row.container - container.height(), container);
    painter.drawPixmap(10, size - row.arrowImage - arrow.height(), arrow);
    const QString text = QString::fromStdString(StringFormSize::stringFromSpeedDec(speed, speed > 1'000'000));
    const QFontMetrics metrics(painter.font());
    const int width = metrics.horizontalAdvance(text);
    // drawText places the baseline, so the descent is taken off to put the text's lower edge at
    // row.text. The text is centered and moved 9 to the right, away from the arrow: a width of 60
    // starts at 34 + 9 = 43.
    painter.drawText(QPoint((size - width) / 2 + 9, size - row.text - metrics.descent()), text);
}

} // namespace

DockSpeedIcon::DockSpeedIcon(std::function<void(const QImage&)> setApplicationIconImage)
    : _setApplicationIconImage(std::move(setApplicationIconImage))
{
}

// Reports of 500, 0 and 0 with no upload draw 500, keep it for one report, then bring back the
// plain icon. The -1 set then differs from any real speed, so the next nonzero report is sure to
// be drawn.
void DockSpeedIcon::iconUpdateWithDownloadSpeed(int64_t download, int64_t upload)
{
    const int64_t shown = _old_full_speed;
    // The last speed stays one more second, so a short gap between progress reports does not blink the icon.
    const bool hold = shown > 0 && download == 0;
    if (hold)
        download = shown;
    if (download == 0 && upload == 0) {
        if (shown != -1) {
            _setApplicationIconImage(baseIcon());
            _old_full_speed = -1;
        }
        return;
    }
    if (download != shown || upload != _old_full_upspeed) {
        _old_full_speed = download;
        _old_full_upspeed = upload;
        const QImage icon = drawIcon(download, upload);
        if (!icon.isNull())
            _setApplicationIconImage(icon);
    }
    // Ends the hold: with 0 stored, the next report of 0 finds nothing to keep.
    if (hold)
        _old_full_speed = 0;
}

QImage DockSpeedIcon::drawIcon(int64_t download, int64_t upload)
{
    QImage icon = baseIcon();
    if (icon.isNull())
        return {};
    // Converted before the painter opens on the image, to a format with alpha that QPainter can
    // draw on.
    icon = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&icon);
    QFont font = QGuiApplication::font();
    font.setPixelSize(20);
    painter.setFont(font);
    painter.setPen(Qt::black);
    if (download != 0)
        drawSpeed(painter, downloadRow, download);
    if (upload != 0)
        drawSpeed(painter, uploadRow, upload);
    return icon;
}
