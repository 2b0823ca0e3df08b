#pragma once
// The bandwidth graph without its widgets: the samples in bytes per second (oldest first), how many bars fit,
// the scale, and one bar per sample laid out from the right edge. Heights count up from the graph's bottom
// edge. A sample gets its bar at the layout after it arrived. Main thread only.

#include <cstdint>
#include <deque>
#include <vector>

class BandwidthGraph {
public:
    struct Bar {
        // The bar covers [right - barWidth, right) and stands on the bottom edge.
        int right = 0;
        int height = 0;
    };
    static constexpr int barWidth = 4;
    static constexpr int barStep = barWidth + 1;

    // The bars that fit a graph this wide: none below 65 px.
    static int cntBars(double width);

    // The scale in kilobytes per second: the smallest step holding every sample.
    int64_t getMaxSpeed() const;
    // The scale the last bar height was measured against.
    int64_t maxSpeed() const { return _maxSpeed; }
    // The bar height of a sample in a graph `height` tall: 10 % of the scale reaches 20 % of the height,
    // 50 % reaches 55 %, the full scale 90 % and a little more. Also brings the scale up to date.
    int heightLayerWithSpeed(int64_t speed, int height);

    void addSample(int64_t speed) { _speeds.push_back(speed); }
    // Drops the oldest samples that no longer fit, then lays out a bar for each sample left, the newest ending
    // barStep px left of the right edge.
    void shiftLayers(double width, int height);

    const std::deque<int64_t>& speeds() const { return _speeds; }
    // Oldest first, as of the last layout.
    const std::vector<Bar>& bars() const { return _bars; }

private:
    std::deque<int64_t> _speeds;
    std::vector<Bar> _bars;
    int64_t _maxSpeed = 100;
};
