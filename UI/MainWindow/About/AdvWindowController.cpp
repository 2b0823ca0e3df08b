/*
 * Fetches the page's address with a plain request first, and only a status of 200 makes it build
 * the web view and load the same address there. Control runs from checkMirvaneAdv through loadUrl,
 * didReceiveResponse and setWebViewDelegates to didChangeLoading, which shows the window after the
 * first successful load. Until then a failure ends in leave without the user seeing anything. The
 * controller deletes itself through deleteLater, so it has to live on the heap, and its owner must
 * not count on it after the window closes.
 */
#include "UI/MainWindow/About/AdvWindowController.h"

#include "UI/Controls/ProgramInfo.h"
#include "UI/Controls/UiLog.h"
#include "UI/MainWindow/About/AdvNavigation.h"
#include "UI/MainWindow/About/AdvScriptBridge.h"
#include "UI/MainWindow/WindowCentering.h"

#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtWebChannel/QWebChannel>
#include <QtWebEngineCore/QWebEngineCertificateError>
#include <QtWebEngineCore/QWebEngineLoadingInfo>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineScriptCollection>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QVBoxLayout>

namespace {

// Asks its controller about every navigation, of the page and of its frames.
class AdvWebPage : public QWebEnginePage {
public:
    AdvWebPage(QWebEngineProfile* profile, std::function<bool(const QUrl&)> decide, QObject* parent)
        : QWebEnginePage(profile, parent), _decide(std::move(decide))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override { return _decide(url); }

private:
    std::function<bool(const QUrl&)> _decide;
};

// The channel to the program lives in a world of its own, out of the page's reach: the page's "Application" has
// the bridge's one method and hands each call over by a message to this window, which the other world passes on
// once its channel is up.
constexpr const char* pageScript = R"(
window.%1 = {
    checkedDontShowAgain: function (value) { window.postMessage({checkedDontShowAgain: value}, '*'); }
};
)";

// Both worlds receive the window's message events though they share no script objects, which is
// what lets a call cross over. The source test drops messages posted by other windows or frames,
// and the key test drops the page's unrelated ones. Answers that arrive before the bridge is there
// wait in pending and are delivered in their order.
constexpr const char* channelScript = R"(
(function () {
    var bridge = null, pending = [];
    window.addEventListener('message', function (event) {
        if (event.source !== window || !event.data || !('checkedDontShowAgain' in event.data))
            return;
        if (bridge) bridge.checkedDontShowAgain(event.data.checkedDontShowAgain);
        else pending.push(event.data.checkedDontShowAgain);
    });
    new QWebChannel(qt.webChannelTransport, function (channel) {
        bridge = channel.objects.%1;
        pending.forEach(function (value) { bridge.checkedDontShowAgain(value); });
        pending = [];
    });
})();
)";

QString withScriptName(const char* source)
{
    return QString::fromLatin1(source).arg(QLatin1String(AdvScriptBridge::scriptName));
}

QWebEngineScript documentScript(const QString& source, quint32 world)
{
    QWebEngineScript script;
    script.setSourceCode(source);
    // Runs ahead of the page's own scripts, so that they already find the object when they start.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(false);
    return script;
}

QString qwebchannelScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

AdvWindowController::Seams AdvWindowController::defaultSeams()
{
    const Platform::Dictionary& info = ProgramInfo::infoDictionary();
    Seams seams;
    seams.mirvanePageFormat = QString::fromStdString(Platform::lookup(info, "KavoMirvaneAdvURLFormat").toString());
    seams.ownPageFormat = QString::fromStdString(Platform::lookup(info, "KavoAdvURLFormat").toString());
    seams.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return seams;
}

AdvWindowController::AdvWindowController(Seams seams)
    : _seams(std::move(seams)), _network(new QNetworkAccessManager(this)), _window(std::make_unique<QWidget>())
{
    _window->resize(720, 540);
    _window->setLayout(new QVBoxLayout);
    _window->layout()->setContentsMargins(0, 0, 0, 0);
    _window->installEventFilter(this);
}

// The window goes first because it owns the view and, through it, the page; Qt WebEngine requires
// a profile to outlive its pages.
AdvWindowController::~AdvWindowController()
{
    _window.reset();
    _profile.reset();
}

// Gives the bare language, so de_AT yields "de". The C locale names no real language and falls
// back to English.
QString AdvWindowController::localeCode()
{
    const QLocale locale;
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return QStringLiteral("en");
    return QLocale::languageToCode(locale.language());
}

QString AdvWindowController::pageFormat() const
{
    return _isMirvane ? _seams.mirvanePageFormat : _seams.ownPageFormat;
}

void AdvWindowController::checkMirvaneAdv()
{
    _isMirvane = true;
    _window->setWindowTitle(QString());
    // Starts from the event loop, after the caller has returned.
    QTimer::singleShot(0, this, &AdvWindowController::loadUrl);
}

void AdvWindowController::loadUrl()
{
    _showed = false;
    centerWindow(_window.get());
    _address = AdvNavigation::pageAddress(pageFormat(), localeCode());
    if (_address.isEmpty()) {
        leave();
        return;
    }
    QNetworkRequest request(_address);
    // A silent server ends in finished with an error, which leads to leave; otherwise the hidden
    // controller would wait on.
    request.setTransferTimeout(probeTimeoutMs);
    QNetworkReply* reply = _network->get(request);
    // The first final answer decides; the body is not needed.
    const auto answer = [this, reply] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status yet, or a redirect, is not an answer: with 302 followed by 200 the first call
        // returns false and the second decides. If the reply finishes while this still returns
        // false, the handler below logs the error and leaves.
        if (!status.isValid() || (status.toInt() >= 300 && status.toInt() < 400))
            return false;
        // Disconnected before acting, since finished would otherwise answer a second time and
        // build another view.
        reply->disconnect(this);
        reply->deleteLater();
        didReceiveResponse(status.toInt());
        return true;
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, answer);
    connect(reply, &QNetworkReply::finished, this, [this, reply, answer] {
        if (answer())
            return;
        reply->deleteLater();
        qCWarning(kavoUi).noquote() << QStringLiteral("Fail With Error: %1").arg(reply->errorString());
        leave();
    });
}

void AdvWindowController::didReceiveResponse(int status)
{
    if (status != 200) {
        leave();
        return;
    }
    // The scripts and handlers must be in place before the load starts, or the first document
    // would be created without them.
    setWebViewDelegates();
    _wView->load(_address);
}

void AdvWindowController::setWebViewDelegates()
{
    // No storage name: nothing of the page is kept on disk.
    _profile = std::make_unique<QWebEngineProfile>();
    _profile->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);

    _wView = new QWebEngineView(_window.get());
    _window->layout()->addWidget(_wView);
    // The view is the page's parent, so the page ends with the window.
    auto* page = new AdvWebPage(
        _profile.get(), [this](const QUrl& url) { return decidePolicyForNavigation(url); }, _wView);
    _wView->setPage(page);

    auto* bridge = new AdvScriptBridge([this] { return _isMirvane; }, this);
    _channel = new QWebChannel(this);
    // Registered under the same name that channelScript looks up in channel.objects.
    _channel->registerObject(QLatin1String(AdvScriptBridge::scriptName), bridge);
    page->setWebChannel(_channel, QWebEngineScript::ApplicationWorld);
    page->scripts().insert(documentScript(withScriptName(pageScript), QWebEngineScript::MainWorld));
    // The library comes first because channelScript uses QWebChannel as soon as it runs. It is
    // joined on after the name is filled in, so a percent sign in it is never taken for a
    // placeholder.
    page->scripts().insert(
        documentScript(qwebchannelScript() + withScriptName(channelScript), QWebEngineScript::ApplicationWorld));

    connect(page, &QWebEnginePage::certificateError, this, [](QWebEngineCertificateError error) {
        qCWarning(kavoUi).noquote() << QStringLiteral("Certificate refused: %1").arg(error.description());
        error.rejectCertificate();
    });
    connect(page, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
        if (!title.isEmpty())
            _window->setWindowTitle(title);
    });
    connect(page, &QWebEnginePage::loadingChanged, this, &AdvWindowController::didChangeLoading);
}

// Returning false keeps the view where it is. With "de" as the language, the "de" and "en"
// addresses stay, while an "fr" one goes to the browser and ends the window.
bool AdvWindowController::decidePolicyForNavigation(const QUrl& url)
{
    const AdvNavigation::Decision decision = AdvNavigation::decide(url, pageFormat(), localeCode());
    if (decision == AdvNavigation::Decision::Stay)
        return true;
    if (decision == AdvNavigation::Decision::OpenInBrowser)
        _seams.openUrl(url);
    // Not from inside the page's own call: leaving ends the page.
    QTimer::singleShot(0, this, &AdvWindowController::leave);
    return false;
}

// Once the window has been shown, a failed load is only logged and a further successful one does
// not raise it again.
void AdvWindowController::didChangeLoading(const QWebEngineLoadingInfo& info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
        qCWarning(kavoUi).noquote() << QStringLiteral("Fail Load With Error: %1").arg(info.errorString());
        // Nothing would ever show it.
        if (!_showed)
            leave();
    } else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && !_showed) {
        showController();
    }
}

void AdvWindowController::showController()
{
    _window->show();
    _window->raise();
    _window->activateWindow();
    _showed = true;
}

// Closing also reaches eventFilter, so deletion may be requested twice; Qt still deletes the
// object once.
void AdvWindowController::leave()
{
    _window->close();
    deleteLater();
}

bool AdvWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // Covers the user closing the window. Deletion is deferred because the destructor destroys the
    // very window whose event is being handled here.
    if (watched == _window.get() && event->type() == QEvent::Close)
        deleteLater();
    return QObject::eventFilter(watched, event);
}
