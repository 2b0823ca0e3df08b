/*
 * Turns a queue of speeds into bar rectangles. shiftLayers trims the queue to the width, then asks
 * heightLayerWithSpeed for each height, which refreshes _maxSpeed on the way.
 */
#include "UI/MainWindow/Bandwidth/BandwidthGraph.h"

#include <algorithm>
#include <cmath>
#include <limits>

// A 450 px width gives 390 / 5 - 1 = 77 bars; 70 px gives the first one.
int BandwidthGraph::cntBars(double width)
{
    // The left 60 px keep the scale's labels clear of the bars.
    return std::max(0, int(width - 60) / barStep - 1);
}

int64_t BandwidthGraph::getMaxSpeed() const
{
    int64_t m = 100;
    for (const int64_t speed : _speeds)
        m = std::max(m, speed / 1000);
    for (const int64_t step : {100, 200, 500, 1000, 2000, 5000, 10'000})
        if (m <= step)
            return step;
    return 100'000;
}

// With a scale of 1000 and a height of 200, 500'000 bytes per second gives 40 + 70 + 2 = 112.
int BandwidthGraph::heightLayerWithSpeed(int64_t speed, int height)
{
    _maxSpeed = getMaxSpeed();
    const int e = int(0.2 * height);
    const int c = int(0.55 * height);
    const int d = int(0.9 * height);
    const double m = double(_maxSpeed);
    const double s = double(speed / 1000);
    double h;
    if (s <= 0.1 * m)
        h = std::trunc(s * e / (0.1 * m));
    else if (s <= 0.5 * m)
        h = std::trunc(float(e) + float(c - e) * float(s) / float(0.5 * m)) + 2;
    else {
        const double q = std::trunc(s * d / m);
        h = std::trunc(q + (d - q) * 0.3) + 5;
    }
    return int(std::clamp(h, 0.0, double(std::numeric_limits<int>::max())));
}

void BandwidthGraph::shiftLayers(double width, int height)
{
    const size_t fit = size_t(cntBars(width));
    while (_speeds.size() > fit)
        _speeds.pop_front();
    _bars.assign(_speeds.size(), Bar{});
    double xOffset = width;
    for (size_t i = _speeds.size(); i-- > 0;) {
        xOffset -= barStep;
        const int h = heightLayerWithSpeed(_speeds[i], height);
        // Takes 2 px off again, so that 112 becomes 110, 55 % of 200.
        _bars[i] = Bar{int(xOffset), h > 1 ? h - 2 : h};
    }
}
