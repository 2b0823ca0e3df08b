/*
 * Records each alert before taking its answer from the script, so a sheet's callback already finds
 * its alert in `shown`.
 */
#include "support/ui/FakeAlertPresenter.h"

AlertAnswer FakeAlertPresenter::next()
{
    if (script.empty())
        return {};
    const AlertAnswer answer = script.front();
    script.pop_front();
    return answer;
}

AlertAnswer FakeAlertPresenter::runModal(const AlertRequest& request)
{
    shown.push_back({request, nullptr});
    return next();
}

void FakeAlertPresenter::beginSheet(QWidget* window, const AlertRequest& request, std::function<void(AlertAnswer)> done)
{
    shown.push_back({request, window});
    // Leaves the script before `done` runs, so an alert raised inside the callback gets the next
    // answer.
    const AlertAnswer answer = next();
    if (done)
        done(answer);
}
