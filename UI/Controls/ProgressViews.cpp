/*
 * Draws a thin progress bar and a round progress ring. The bar clamps its value to the limits and
 * turns it into a pixel width when painted. The ring turns its value into an angle, from which
 * paintEvent() derives the clockwise sweep; 90 stands for empty. Its big form, set up by
 * initBigProgress(), adds a caption and a count label and uses other ring sizes, while
 * setProgressIntValue() updates label, angle and picture together.
 */
#include "UI/Controls/ProgressViews.h"

#include "UI/Controls/ImageStore.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/Shadows.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <cmath>

KavoProgress::KavoProgress(QWidget* parent) : QWidget(parent) {}

void KavoProgress::setMinValue(double value)
{
    _min = value;
    // Clamps the stored value again to the new limits and repaints. A value cut here does not come
    // back when the range widens, so set the limits before the value.
    setDoubleValue(_value);
}

void KavoProgress::setMaxValue(double value)
{
    // A maximum of 0 is replaced by 100.
    _max = value == 0 ? 100 : value;
    setDoubleValue(_value);
}

void KavoProgress::setDoubleValue(double value)
{
    // std::clamp needs its lower bound first, and the limits can be in reverse order while they
    // are being set one after the other.
    _value = std::clamp(value, std::min(_min, _max), std::max(_min, _max));
    update();
}

void KavoProgress::setBarColor(const QColor& color)
{
    _barColor = color;
    update();
}

// With limits 0 and 100, value 33 and width 250 the result is 82.5, cut to 82. Equal or reversed
// limits give 0, which also avoids dividing by zero.
int KavoProgress::barWidth() const
{
    if (_max <= _min)
        return 0;
    return int(std::trunc((_value - _min) / (_max - _min) * width()));
}

void KavoProgress::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, height() - 2, barWidth(), 2), _barColor);
}

namespace {

constexpr struct {
    int outer, inner;
    int sectorLift; // the sector's centre above the view's middle, in px
    int ringLift; // the ring's centre above the view's middle
    const char* image;
} smallRing{20, 16, 1, 1, "round"}, bigRing{125, 112, -2, 0, "roundBig"};

// Qt counts angles counterclockwise from three o'clock, so 90 is the top and a negative sweep runs
// clockwise. The inner arc goes back with the opposite sweep, and arcTo() and closeSubpath() add
// the two straight ends.
QPainterPath annulusSector(QPointF centre, int outer, int inner, double startDegrees, double sweepDegrees)
{
    QPainterPath path;
    const QRectF outerRect(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerRect(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner);
    path.arcMoveTo(outerRect, startDegrees);
    path.arcTo(outerRect, startDegrees, sweepDegrees);
    path.arcTo(innerRect, startDegrees + sweepDegrees, -sweepDegrees);
    path.closeSubpath();
    return path;
}

} // namespace

CircularProgressIndicator::CircularProgressIndicator(QWidget* parent)
    : QWidget(parent), _progressColor(colorForState(0, false))
{
}

// Null or text that is not hexadecimal gives black. "679fbc" splits into red 103, green 159 and
// blue 188.
QColor CircularProgressIndicator::colorWithHexColorString(const QString* hex, qreal alpha)
{
    bool ok = false;
    const uint v = hex ? hex->toUInt(&ok, 16) : 0;
    const uint rgb = ok ? v : 0;
    QColor color((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
    color.setAlphaF(alpha);
    return color;
}

// Finished has its own green just in compact form; otherwise it shares the colour of the other
// states. The half opacity here does not reach the ring, which paintEvent() fills opaque.
QColor CircularProgressIndicator::colorForState(int state, bool compact)
{
    const QString downloading = "679fbc";
    const QString other = "83735a";
    QColor color;
    switch (state) {
    case 2: // downloading
    case 14: // finalization
        return colorWithHexColorString(&downloading, 0.5);
    case 8: // failed
        color.setRgbF(0.788235f, 0.192157f, 0.188235f, 0.5f);
        return color;
    case 9: // finished
        if (compact) {
            color.setRgbF(0.27451f, 0.694118f, 0.137255f, 0.5f);
            return color;
        }
        break;
    default:
        break;
    }
    return colorWithHexColorString(&other, 0.5);
}

void CircularProgressIndicator::setDoubleValue(double value)
{
    if (value == 0) {
        _angle = 90;
        return;
    }
    const double m = _maxValue;
    // With a maximum of 100, a full value would give exactly 90, the mark for an empty ring;
    // 99.99999 keeps the angle slightly above it.
    const double w = value < m ? value : 99.99999;
    // The angle falls from 450 towards 90 as the value grows. With a maximum of 100, 25 gives 75 *
    // 3.6 + 90 = 360. No repaint is asked for here; setProgressIntValue() does that.
    _angle = (m - w) * (360 / m) + 90;
}

void CircularProgressIndicator::setProgressColor(const QColor& color)
{
    _progressColor = color;
    update();
}

void CircularProgressIndicator::setColorState(int state)
{
    setProgressColor(colorForState(state, _compact));
}

void CircularProgressIndicator::setProgressIntValue(int value)
{
    // The count label exists only after initBigProgress().
    if (_count)
        _count->setText(QString::number(value));
    setDoubleValue(value);
    update();
}

void CircularProgressIndicator::initBigProgress()
{
    const QString textHex = "605541";
    auto makeLabel = [&](const QString& text, int pixels) {
        auto* label = new QLabel(text, this);
        label->setAlignment(Qt::AlignCenter);
        label->setTextFormat(Qt::PlainText);
        QFont font = label->font();
        font.setPixelSize(pixels);
        label->setFont(font);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, colorWithHexColorString(&textHex, 1.0));
        label->setPalette(p);
        label->show();
        return label;
    };
    _caption = makeLabel(Localized::text("AddingTasks"), 18);
    _count = makeLabel(QString(), 60);
    _isBig = true;
    // Places the new labels at once instead of waiting for a resize. Null works because the
    // handler does not use its argument.
    resizeEvent(nullptr);
}

// In a view 330 px high the caption starts at y = 330 - 196 - 21 = 113 and the count at 330 - 125
// - 65 = 140.
void CircularProgressIndicator::resizeEvent(QResizeEvent*)
{
    // Frames measured up from the bottom edge.
    if (_caption)
        _caption->setGeometry(85, height() - 196 - 21, 160, 21);
    if (_count)
        _count->setGeometry(70, height() - 125 - 65, 180, 65);
}

void CircularProgressIndicator::paintEvent(QPaintEvent*)
{
    const auto& ring = _isBig ? bigRing : smallRing;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ImageStore::drawImage(painter, QRectF(QPointF(0, 0), QSizeF(ImageStore::naturalSize(ring.image))), ring.image);

    // Centres counted from the bottom as the ring was drawn: c = trunc(height) / 2.
    const int c = int(std::trunc(height())) / 2;
    // x comes from the height too, so the ring is centred across the view only when the view is
    // square. The lifts are subtracted because y grows downwards: a height of 41 gives c = 20, and
    // a lift of 1 puts the centre at y = 20.
    const QPointF sectorCentre(c, height() - (c + ring.sectorLift));
    const QPointF ringCentre(c, height() - (c + ring.ringLift));
    // Clockwise from the top over the filled share of the circle; nothing for 0 (the angle 90).
    if (_angle == 90)
        return;
    // The angle 360 from the example of a quarter gives a sweep of 90 degrees.
    const double sweep = 450 - _angle;
    painter.save();
    // The sector is a clip, and the whole ring is filled through it. The inner shadow thus follows
    // the ring's round edges and not the straight ends of the sector.
    painter.setClipPath(annulusSector(sectorCentre, ring.outer, ring.inner, 90, -sweep));
    QPainterPath annulus;
    annulus.addEllipse(ringCentre, ring.outer, ring.outer);
    annulus.addEllipse(ringCentre, ring.inner, ring.inner);
    // The odd-even rule makes the inner circle a hole.
    annulus.setFillRule(Qt::OddEvenFill);
    QColor solid = _progressColor;
    solid.setAlpha(255);
    painter.fillPath(annulus, solid);
    Shadows::fillWithInnerShadow(painter, annulus, QColor(0, 0, 0, 107), QPointF(0, 2), 4);
    painter.restore();
}
