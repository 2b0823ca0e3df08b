#pragma once
// Whether a completed download brings up the other product's promotion page: only the first completion of a
// run is considered, and it counts when the download is a URL task whose file is a video and the user has not
// asked to skip the page. Launch sets the once-per-run flag and nothing clears it, so no download of a normal
// run opens the page. Main thread only.

#include "Model/Records/RVTask.h"

#include <functional>

class MirvanePromotion {
public:
    // `checkMirvaneAdv` makes a promotion window and loads its page; by default an AdvWindowController.
    explicit MirvanePromotion(std::function<void()> checkMirvaneAdv = {});

    bool isMirvaneAdvConsidered() const { return _isMirvaneAdvConsidered; }
    void setMirvaneAdvConsidered() { _isMirvaneAdvConsidered = true; }

    void showMirvaneAdv(const RVTask& task);

private:
    std::function<void()> _checkMirvaneAdv;
    bool _isMirvaneAdvConsidered = false;
};
