#pragma once
// The web-login window: a small browser on the kit's custom window. The user opens a site's address, signs
// in inside the page and presses Save; the completion then gets the cookies the site set for the address.
// The pages run in one off-the-record profile made with the window, which is made once per run; its cookies
// go to the run's WebLoginCookies. Untrusted certificates and page downloads are refused. Main thread only.

#include "UI/Controls/KavoCustomWindow.h"
#include "UI/Intake/WebLogin/WebLoginCapture.h"

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QWebEngineProfile;
class QWebEngineView;
class QToolButton;
namespace Platform {
class Debouncer;
}

class KavoWebView : public KavoCustomWindow {
    Q_OBJECT
public:
    // Save hands back the credentials; Cancel and closing hand back none.
    using Completion = std::function<void(std::optional<WebLoginCredentials>)>;

    explicit KavoWebView(WebLoginCookies& cookies, QWidget* parent = nullptr);
    ~KavoWebView() override;

    // Shows the window and, when `address` is not empty, opens it. An earlier completion still waiting is
    // answered with none.
    void open(const QString& address, Completion completion);

    void goAction();
    void doneAction();
    void cancelAction();

    QLineEdit* urlField() const { return _urlField; }
    QPushButton* btnComplete() const { return _btnComplete; }
    QWebEngineView* webView() const { return _webView; }
    QWidget* helpView() const { return _helpView; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildUrlView();
    QWidget* buildHelpView();
    QWidget* buildBottomBar();
    void connectPage();
    void applyLook();
    void layoutUrlView();
    // Stops the page, puts the window away and answers the completion.
    void finish(std::optional<WebLoginCredentials> result);

    WebLoginCookies& _cookies;
    std::unique_ptr<Platform::Debouncer> _settle;
    WebLoginCapture _capture;
    std::unique_ptr<QWebEngineProfile> _profile;
    Completion _completion;

    QWidget* _urlView = nullptr;
    QLineEdit* _urlField = nullptr;
    QToolButton* _btnGo = nullptr;
    QStackedWidget* _body = nullptr;
    QWidget* _helpView = nullptr;
    QWebEngineView* _webView = nullptr;
    QProgressBar* _progress = nullptr;
    QPushButton* _btnComplete = nullptr;
    QPushButton* _btnCancel = nullptr;
};
