#pragma once
// The promotion window: a page of the maker's web site about another of its products. The page's address is
// probed first and the page loads only when the probe answers 200; the window shows at the page's first
// finished load, titled by the page. The page runs in a private off-the-record profile with JavaScript on and
// the normal certificate checks, may only move between its own language versions (AdvNavigation), and reaches
// the program through one object (AdvScriptBridge).
//
// A controller owns itself: once made it is told checkMirvaneAdv and goes away when its page cannot be shown
// or its window closes. Main thread only.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QWebChannel;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;

class AdvWindowController : public QObject {
    Q_OBJECT
public:
    // How long the probe may take in all.
    static constexpr int probeTimeoutMs = 30000;

    struct Seams {
        // The page addresses, each with one "%@" for a language code; empty: no page.
        QString mirvanePageFormat; // the other product's page
        QString ownPageFormat; // this program's own page
        // Hands an address to the desktop's browser.
        std::function<bool(const QUrl&)> openUrl;
    };
    // The formats of the information dictionary and the desktop's URL handler.
    static Seams defaultSeams();

    explicit AdvWindowController(Seams seams = defaultSeams());
    ~AdvWindowController() override;

    // Loads the other product's page (from the event loop, not at once).
    void checkMirvaneAdv();

    bool isMirvane() const { return _isMirvane; }
    bool showed() const { return _showed; }
    QWidget* window() const { return _window.get(); }
    // Null until the probe answered 200.
    QWebEngineView* wView() const { return _wView; }

    // The current locale's language code; English for the C locale.
    static QString localeCode();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString pageFormat() const;
    void loadUrl();
    void didReceiveResponse(int status);
    void setWebViewDelegates();
    bool decidePolicyForNavigation(const QUrl& url);
    void didChangeLoading(const QWebEngineLoadingInfo& info);
    void showController();
    void leave();

    Seams _seams;
    bool _isMirvane = false;
    bool _showed = false;
    QUrl _address;
    QNetworkAccessManager* _network = nullptr;
    QWebChannel* _channel = nullptr;
    // The profile outlives the page, which the window's view owns.
    std::unique_ptr<QWebEngineProfile> _profile;
    std::unique_ptr<QWidget> _window;
    QWebEngineView* _wView = nullptr;
};
