#pragma once
// Alerts answered from a script, each shown request recorded.

#include "UI/Controls/AlertPresenter.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <deque>
#include <vector>

class FakeAlertPresenter : public AlertPresenter {
public:
    struct Shown {
        AlertRequest request;
        QPointer<QWidget> window; // the window of a sheet; null for a modal run
    };

    // Answers in order; an alert beyond the script answers the first button, not suppressed.
    std::deque<AlertAnswer> script;
    std::vector<Shown> shown;

    AlertAnswer runModal(const AlertRequest& request) override;
    // Answers at once, before returning.
    void beginSheet(QWidget* window, const AlertRequest& request, std::function<void(AlertAnswer)> done) override;

private:
    AlertAnswer next();
};
