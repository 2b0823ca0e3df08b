#pragma once
// The password manager's window: the list of stored logins under a short title bar. Opened from the menu it
// keeps its frame under "KavoPassMngrWindow" and, once closed, hands itself back to the application; as the
// new-download dialog's picker it keeps no frame. Escape cancels the open sheet, else closes. Main thread only.

#include "UI/Controls/KavoCustomWindow.h"
#include "UI/Intake/KavoKeychainController.h"

#include <functional>

class KavoPassMngrWindow : public KavoCustomWindow {
    Q_OBJECT
public:
    static constexpr int titleBarHeight = 23;

    explicit KavoPassMngrWindow(KavoKeychainController::Seams seams, QWidget* parent = nullptr);

    KavoKeychainController* keyChainController() const { return _keyChainController; }
    // Restores the saved frame, else centres the window on its screen.
    void windowDidLoad();
    // Called when the window opened from the menu has closed.
    void setCloseHandler(std::function<void()> handler) { _closeHandler = std::move(handler); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    KavoKeychainController* _keyChainController;
    std::function<void()> _closeHandler;
};
