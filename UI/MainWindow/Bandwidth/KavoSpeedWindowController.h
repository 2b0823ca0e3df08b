#pragma once
// The bandwidth window: once a second, from launch to quit, the total download speed of the running tasks is
// sampled into a scrolling bar graph, the current speed and the 5- and 15-minute averages, and drawn on the
// application icon, whether the window shows or not. Closing the window brings the main window forward.
// While nothing downloads, the icon is plain and the window hidden, the timer stops: the seconds it sleeps are
// taken as samples of 0 when a task changes or the window shows, and the timer runs again. Main thread only.

#include "Model/Records/RVTask.h"
#include "UI/MainWindow/Bandwidth/BandwidthGraph.h"
#include "UI/MainWindow/DockSpeedIcon.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class BandwidthBarsView;
class QLabel;
class QWidget;
class RVBackBandwidthView;
class RVFrontBandwidthView;

class KavoSpeedWindowController : public QObject {
    Q_OBJECT
public:
    // Samples the averages are taken over: 5 and 15 minutes of seconds.
    static constexpr size_t avg5Count = 300;
    static constexpr size_t avg15Count = 900;

    struct Seams {
        // The tasks downloading: a sample sums their speeds (any other task given counts for nothing). Asked every
        // second while sampling, so it must not walk the store.
        std::function<std::vector<RVTask::Ptr>()> downloadingTasks;
        std::function<void()> showMainWindow;
        // Puts the image on the windows and the tray.
        std::function<void(const QImage&)> setApplicationIconImage;
        // The clock the slept seconds are counted by; the steady clock when empty.
        std::function<std::chrono::steady_clock::time_point()> now;
    };

    // Makes the window, hidden.
    explicit KavoSpeedWindowController(Seams seams, QObject* parent = nullptr);
    ~KavoSpeedWindowController() override;

    QWidget* window() const { return _window.get(); }
    // The graph's bar area and its model.
    QWidget* speedView() const;
    const BandwidthGraph& graph() const { return _graph; }

    void startSpeedTimer();
    const QTimer& speedTimer() const { return _speedTimer; }
    // One sample: what the timer does each second. Stops the timer when there is nothing to sample.
    void speedUpdate();
    // A task changed: a sleeping timer takes the seconds it slept as samples of 0 and runs again.
    void resumeSampling();
    // Lays the bars out, then brings the window forward.
    void showWindow();
    void iconUpdateWithDownloadSpeed(int64_t download, int64_t upload);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    QSize graphSize() const;
    void layoutViews();
    void shiftLayers();
    // The last 15 minutes of samples, the newest last; the 5-minute average reads its tail.
    void addToAvg(int64_t speed);
    void updateAvgSpeed();
    std::chrono::steady_clock::time_point now() const;

    Seams _seams;
    QTimer _speedTimer;
    // Sampling was started (and not just paused while idle).
    bool _sampling = false;
    // When the last sample was taken.
    std::chrono::steady_clock::time_point _lastSample;
    BandwidthGraph _graph;
    DockSpeedIcon _dockIcon;
    std::deque<int64_t> _avgSamples;
    std::unique_ptr<QWidget> _window;
    RVBackBandwidthView* _mainView = nullptr;
    BandwidthBarsView* _speedView = nullptr;
    RVFrontBandwidthView* _frontView = nullptr;
    // The current speed and the averages, right of the graph.
    QWidget* _statsView = nullptr;
    QLabel* _currSpeed = nullptr;
    QLabel* _avgSpeed5Min = nullptr;
    QLabel* _avgSpeed15Min = nullptr;
};
