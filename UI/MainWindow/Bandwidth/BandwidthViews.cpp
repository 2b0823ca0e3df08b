#include "UI/MainWindow/Bandwidth/BandwidthViews.h"

#include "Model/Helpers/StringFormSize.h"
#include "UI/Controls/BackgroundViews.h"
#include "UI/Controls/ImageStore.h"
#include "UI/MainWindow/Bandwidth/BandwidthGraph.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

namespace {

constexpr double guideFractions[] = {0.2, 0.55, 0.9};
constexpr int gridRow = 7;

// Where the guide line of that fraction sits, counted up from the bottom edge on whole grid rows.
int guideRow(double fraction, int height)
{
    return int(fraction * height) / gridRow * gridRow;
}

// The top of the band whose first pixel row is the guide line, in the guide view's own coordinates.
int guideBandTop(double fraction, int height)
{
    return height - guideRow(fraction, height) - gridRow;
}

} // namespace

RVBackBandwidthView::RVBackBandwidthView(QWidget* parent) : QWidget(parent)
{
    QFont font = this->font();
    font.setPixelSize(10);
    for (RVImageLabel*& imageLabel : _labels) {
        imageLabel = new RVImageLabel(this);
        imageLabel->resize(90, 13);
        imageLabel->label = new QLabel(imageLabel);
        imageLabel->label->setGeometry(imageLabel->rect());
        imageLabel->label->setFont(font);
        imageLabel->label->setStyleSheet(QStringLiteral("color: rgb(150, 190, 175);"));
        imageLabel->showLabel = true;
    }
    updatePosition();
}

void RVBackBandwidthView::setMaxSpeed(int64_t bytesPerSecond)
{
    if (bytesPerSecond == _maxSpeed)
        return;
    _maxSpeed = bytesPerSecond;
    updatePosition();
    update();
}

void RVBackBandwidthView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor(20, 30, 26));
    ImageStore::drawTiled(painter, QRectF(0, 0, width() - statsWidth, height()), QStringLiteral("bgGrid"));
}

void RVBackBandwidthView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updatePosition();
}

void RVBackBandwidthView::updatePosition()
{
    const int64_t values[] = {int64_t(double(_maxSpeed) * 0.1), int64_t(double(_maxSpeed) * 0.5), _maxSpeed};
    for (size_t i = 0; i < _labels.size(); ++i) {
        RVImageLabel* imageLabel = _labels[i];
        // One pixel of the grid between the guide line (drawn by the view on top, which sits a little lower) and
        // the label under it, so that the line never runs through the text.
        const int line = guideBandTop(guideFractions[i], height()) + RVFrontBandwidthView::offset.y();
        imageLabel->move(4, line + 2);
        imageLabel->label->setText(
            QString::fromStdString(StringFormSize::stringFromSpeedDec(values[i], values[i] > 999'999)));
    }
}

const QColor BandwidthBarsView::barColor(17, 174, 255);

BandwidthBarsView::BandwidthBarsView(const BandwidthGraph& graph, QWidget* parent) : QWidget(parent), _graph(graph)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BandwidthBarsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (const BandwidthGraph::Bar& bar : _graph.bars())
        painter.fillRect(
            QRect(bar.right - BandwidthGraph::barWidth, height() - bar.height, BandwidthGraph::barWidth, bar.height),
            barColor);
}

RVFrontBandwidthView::RVFrontBandwidthView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RVFrontBandwidthView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Measured on the whole view, not the part being repainted, so the lines never move.
    for (const double fraction : guideFractions)
        ImageStore::drawTiled(painter, QRectF(0, guideBandTop(fraction, height()), width(), gridRow),
                              QStringLiteral("line-blue"));
}
