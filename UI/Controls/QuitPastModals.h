#pragma once
// Quitting whatever modal window is open. A quit asked while an alert, a sheet or a dialog is up first closes
// each as its cancel button would (an alert the program asks answers its cancelling button, a dialog is
// rejected), then quits once the code that waited on them has gone on. The quit key pressed in a modal window
// quits too: the menus' own key reaches no window a modal one blocks. Main thread only.

#include <QtCore/QObject>

#include <functional>

class QuitPastModals : public QObject {
public:
    // Hears the quit key in every window of the application while it lives; `quit` is the program's own quit.
    explicit QuitPastModals(std::function<void()> quit);
    ~QuitPastModals() override;
    QuitPastModals(const QuitPastModals&) = delete;
    QuitPastModals& operator=(const QuitPastModals&) = delete;

    // Quits now when no modal window is open; else closes them and quits a pass later.
    void request();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void requestAfterPasses(int passesLeft);

    std::function<void()> _quit;
    bool _pending = false;
};
