#pragma once
// The bandwidth window's graph, in three layers: the background with its grid and scale labels, the bars, and
// the guide lines on top. Main thread only.

#include <QtWidgets/QWidget>

#include <array>
#include <cstdint>

class BandwidthGraph;
class RVImageLabel;

// Fills itself with the graph's colour, lays the grid over all but the right 110 px, and labels 10 %, 50 % and
// 100 % of the scale just under the guide line each one belongs to, clear of it.
class RVBackBandwidthView : public QWidget {
    Q_OBJECT
public:
    static constexpr int statsWidth = 110;

    explicit RVBackBandwidthView(QWidget* parent = nullptr);

    // Bytes per second of the full scale.
    int64_t maxSpeed() const { return _maxSpeed; }
    void setMaxSpeed(int64_t bytesPerSecond);
    RVImageLabel* label(int index) const { return _labels[size_t(index)]; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updatePosition();

    int64_t _maxSpeed = 100'000;
    std::array<RVImageLabel*, 3> _labels{};
};

// One bar per laid-out sample of the graph, drawn straight from the model.
class BandwidthBarsView : public QWidget {
    Q_OBJECT
public:
    static const QColor barColor;

    BandwidthBarsView(const BandwidthGraph& graph, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const BandwidthGraph& _graph;
};

// The three guide lines at 20 %, 55 % and 90 % of the height, on the grid's rows.
class RVFrontBandwidthView : public QWidget {
    Q_OBJECT
public:
    // Where it sits in the background view: 2 px left of and 2 px below the grid's rows.
    static constexpr QPoint offset{-2, 2};

    explicit RVFrontBandwidthView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
