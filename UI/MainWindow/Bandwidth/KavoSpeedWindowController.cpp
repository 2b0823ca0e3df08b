/*
 * Each timer tick runs speedUpdate, which sums the running tasks' speeds and passes the total to
 * the icon, the averages and the graph. The graph and _avgSamples are separate queues fed side by
 * side, one entry for each second. Ticks, resizes, resuming and showing go through shiftLayers,
 * which lays out the bars and then hands the new scale to the background. startSpeedTimer must
 * have run before resumeSampling has any effect.
 */
#include "UI/MainWindow/Bandwidth/KavoSpeedWindowController.h"

#include "Model/Helpers/StringFormSize.h"
#include "Model/Records/TaskStates.h"
#include "UI/Controls/Localized.h"
#include "UI/MainWindow/Bandwidth/BandwidthViews.h"

#include <QtCore/QEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace {

QString speedText(int64_t speed)
{
    return QString::fromStdString(StringFormSize::stringFromSpeedDec(speed, true));
}

// A caption over its value, in the column right of the graph.
QLabel* addStat(QVBoxLayout* column, const char* captionKey, const char* valueName)
{
    // Both labels are made without a parent; adding them to the column gives them to the widget
    // the layout is installed on.
    auto* caption = new QLabel(Localized::text(captionKey));
    caption->setStyleSheet(QStringLiteral("color: rgb(150, 190, 175); font-size: 11px;"));
    auto* value = new QLabel(speedText(0));
    value->setObjectName(QLatin1String(valueName));
    value->setStyleSheet(QStringLiteral("color: white; font-size: 13px; font-weight: bold;"));
    column->addWidget(caption);
    column->addWidget(value);
    column->addSpacing(8);
    return value;
}

} // namespace

// _seams is declared before _dockIcon, so it already holds the function passed on here; the
// parameter has been moved from by then.
KavoSpeedWindowController::KavoSpeedWindowController(Seams seams, QObject* parent)
    : QObject(parent), _seams(std::move(seams)), _dockIcon(_seams.setApplicationIconImage)
{
    buildWindow();
}

KavoSpeedWindowController::~KavoSpeedWindowController()
{
    // The window is destroyed after this body, with the other members. Without this, events it
    // sends on its way out would reach the filter of a half-destroyed controller.
    _window->removeEventFilter(this);
}

QWidget* KavoSpeedWindowController::speedView() const
{
    return _speedView;
}

void KavoSpeedWindowController::buildWindow()
{
    _window = std::make_unique<QWidget>(nullptr, Qt::Window);
    _window->setObjectName(QStringLiteral("KavoSpeedWindow"));
    _window->setWindowTitle(Localized::text("bandwidthCaption"));
    // Keeps the graph wide enough for bars beside the scale's labels.
    _window->setMinimumSize(330, 170);
    _window->resize(560, 220);
    _mainView = new RVBackBandwidthView(_window.get());
    // The bars view keeps a reference to _graph, which is declared before _window and so outlives
    // the view.
    _speedView = new BandwidthBarsView(_graph, _mainView);
    // Sibling widgets stack in the order they are made, so this one must come after the bars to
    // draw its lines over them.
    _frontView = new RVFrontBandwidthView(_mainView);

    _statsView = new QWidget(_mainView);
    auto* column = new QVBoxLayout(_statsView);
    column->setContentsMargins(8, 12, 4, 6);
    column->setSpacing(1);
    _currSpeed = addStat(column, "bandwidthCurrSpeed", "currSpeed");
    _avgSpeed5Min = addStat(column, "bandwidthAvg5MinSpeed", "avgSpeed5Min");
    _avgSpeed15Min = addStat(column, "bandwidthAvg15MinSpeed", "avgSpeed15Min");
    column->addStretch();

    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)})
        connect(new QShortcut(keys, _window.get()), &QShortcut::activated, _window.get(), &QWidget::close);
    // Installed after the first resize, so the views are laid out by hand on the next line.
    _window->installEventFilter(this);
    layoutViews();
    updateAvgSpeed();
}

QSize KavoSpeedWindowController::graphSize() const
{
    // From the window, whose size is current even while hidden, when its views wait for their resize.
    return {_window->width() - RVBackBandwidthView::statsWidth, _window->height()};
}

void KavoSpeedWindowController::layoutViews()
{
    const QSize size = _window->size();
    _mainView->setGeometry(0, 0, size.width(), size.height());
    const int graphWidth = graphSize().width();
    _speedView->setGeometry(0, 0, graphWidth, size.height());
    // The offset is -2 px across, so subtracting it widens the view by 2: for a 450 px graph it
    // runs from -2 to 450 and still ends at the graph's right edge.
    _frontView->setGeometry(RVFrontBandwidthView::offset.x(), RVFrontBandwidthView::offset.y(),
                            graphWidth - RVFrontBandwidthView::offset.x(), size.height());
    _statsView->setGeometry(graphWidth, 0, RVBackBandwidthView::statsWidth, size.height());
}

bool KavoSpeedWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _window.get()) {
        if (event->type() == QEvent::Resize) {
            layoutViews();
            shiftLayers();
        } else if (event->type() == QEvent::Close && _window->isVisible() && _seams.showMainWindow) {
            // The filter sees the close event before the window hides, so the visibility test
            // tells a real closing from a close sent to a window already hidden.
            _seams.showMainWindow();
        }
    }
    return QObject::eventFilter(watched, event);
}

void KavoSpeedWindowController::startSpeedTimer()
{
    _speedTimer.setInterval(1000);
    // The unique connection keeps a second start from sampling twice per tick.
    connect(&_speedTimer, &QTimer::timeout, this, &KavoSpeedWindowController::speedUpdate, Qt::UniqueConnection);
    _sampling = true;
    _lastSample = now();
    _speedTimer.start();
}

void KavoSpeedWindowController::resumeSampling()
{
    // Before startSpeedTimer this does nothing, so showing the window early does not start the
    // sampling.
    if (!_sampling || _speedTimer.isActive())
        return;
    // Every sample a second of sleep would have taken was 0; more than the longest average or the graph holds
    // changes nothing.
    const auto slept = std::chrono::duration_cast<std::chrono::seconds>(now() - _lastSample).count();
    // The extra 1 is the newest sample, which waits for its bar. A 450 px graph needs 77 + 1,
    // fewer than the averages' 900, so after two hours of sleep (7200 s) 900 zeros are added.
    const auto kept = int64_t(std::max<size_t>(avg15Count, size_t(BandwidthGraph::cntBars(graphSize().width())) + 1));
    const int64_t missed = std::clamp<int64_t>(slept, 0, kept);
    for (int64_t i = 0; i < missed; ++i)
        addToAvg(0);
    if (missed > 0) {
        updateAvgSpeed();
        for (int64_t i = 0; i < missed; ++i) {
            // Lays out once, just before the last zero goes in, so that zero waits for its bar as
            // a sample from speedUpdate does and the earlier ones cost no layout each.
            if (i == missed - 1)
                shiftLayers();
            _graph.addSample(0);
        }
    }
    _lastSample += std::chrono::seconds(slept);
    _speedTimer.start();
}

std::chrono::steady_clock::time_point KavoSpeedWindowController::now() const
{
    return _seams.now ? _seams.now() : std::chrono::steady_clock::now();
}

// Without a downloadingTasks function the speed is 0, and the sample is taken all the same.
void KavoSpeedWindowController::speedUpdate()
{
    int64_t speed = 0;
    if (_seams.downloadingTasks)
        for (const RVTask::Ptr& task : _seams.downloadingTasks())
            if (task && task->stateValue() == TaskState::downloading)
                speed += task->loadSpeedValue();
    // Must come before the stop test at the end, which asks the icon whether it is plain.
    iconUpdateWithDownloadSpeed(speed, 0);
    addToAvg(speed);
    updateAvgSpeed();
    _currSpeed->setText(speedText(speed));
    // The earlier samples are laid out first: the new one shows from the next layout on.
    shiftLayers();
    _graph.addSample(speed);
    _lastSample = now();
    // Nothing to sample until a task changes or the window shows.
    if (speed == 0 && _dockIcon.showsPlainIcon() && !_window->isVisible())
        _speedTimer.stop();
}

void KavoSpeedWindowController::showWindow()
{
    // Comes first so that the slept seconds are in the graph before the layout below. That layout
    // is still needed, since this call returns early while the timer runs.
    resumeSampling();
    layoutViews();
    shiftLayers();
    _window->show();
    _window->raise();
    _window->activateWindow();
}

void KavoSpeedWindowController::iconUpdateWithDownloadSpeed(int64_t download, int64_t upload)
{
    _dockIcon.iconUpdateWithDownloadSpeed(download, upload);
}

void KavoSpeedWindowController::shiftLayers()
{
    _graph.shiftLayers(graphSize().width(), graphSize().height());
    // The layout has just refreshed the scale, so this must follow it. The graph counts in
    // kilobytes and the view in bytes: 2000 becomes 2'000'000. With no samples left the scale
    // keeps its last value.
    _mainView->setMaxSpeed(_graph.maxSpeed() * 1000);
    _speedView->update();
}

void KavoSpeedWindowController::addToAvg(int64_t speed)
{
    // The cap of 900 also covers the shorter average, which needs the newest 300.
    _avgSamples.push_back(speed);
    if (_avgSamples.size() > avg15Count)
        _avgSamples.pop_front();
}

void KavoSpeedWindowController::updateAvgSpeed()
{
    // Over the whole span even while fewer samples exist, so the averages rise from 0 after launch.
    const auto average = [this](size_t span) {
        // Keeps the start of the sum inside the queue. Sixty samples of 1'000'000 give 60'000'000
        // / 300 = 200'000 for the 5-minute average.
        const size_t count = std::min(span, _avgSamples.size());
        return int64_t(std::accumulate(_avgSamples.end() - std::ptrdiff_t(count), _avgSamples.end(), 0.0) /
                       double(span));
    };
    _avgSpeed5Min->setText(speedText(average(avg5Count)));
    _avgSpeed15Min->setText(speedText(average(avg15Count)));
}
