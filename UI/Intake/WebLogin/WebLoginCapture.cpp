#include "UI/Intake/WebLogin/WebLoginCapture.h"

WebLoginCapture::WebLoginCapture(WebLoginCookies& cookies, SettleTimer timer, std::function<void()> lookChanged)
    : _cookies(cookies), _timer(std::move(timer)), _lookChanged(std::move(lookChanged))
{
}

std::optional<QUrl> WebLoginCapture::addressFromField(const QString& text)
{
    QString address = text.trimmed();
    if (address.endsWith(u'\\'))
        address.chop(1);
    if (address.isEmpty())
        return std::nullopt;
    // Without a scheme, "host:port/path" would read as one.
    if (!address.contains(QStringLiteral("://")))
        address.prepend(QStringLiteral("http://"));
    // Tolerant: spaces and non-ASCII are escaped, what is escaped already stays.
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QUrl> WebLoginCapture::open(const QString& fieldText)
{
    _attached = true;
    _timer.cancel();
    _cookies.startCollection();
    Look look = _look;
    look.saveEnabled = false;
    std::optional<QUrl> url = addressFromField(fieldText);
    if (url)
        look.helpShown = false;
    setLook(look);
    return url;
}

void WebLoginCapture::loadStarted()
{
    if (!_attached)
        return;
    // A page still loading has not settled, whenever its previous load finished.
    _timer.cancel();
    setLook({.saveEnabled = false, .openShown = false, .progressShown = true, .helpShown = _look.helpShown});
}

void WebLoginCapture::loadCommitted()
{
    if (!_attached)
        return;
    Look look = _look;
    look.saveEnabled = false;
    setLook(look);
}

void WebLoginCapture::loadFinished()
{
    if (!_attached)
        return;
    // Every finished load pushes the settling back.
    _timer.arm(settleDelay, [this] { completeLoad(); });
}

void WebLoginCapture::loadFailed()
{
    if (!_attached)
        return;
    _timer.cancel();
    setLook({.saveEnabled = false, .openShown = true, .progressShown = false, .helpShown = _look.helpShown});
}

void WebLoginCapture::detach()
{
    _timer.cancel();
    _attached = false;
}

void WebLoginCapture::completeLoad()
{
    // From here the page runs on its own: signing in inside it no longer takes Save away.
    detach();
    setLook({.saveEnabled = true, .openShown = true, .progressShown = false, .helpShown = _look.helpShown});
}

std::optional<WebLoginCredentials> WebLoginCapture::credentials(const QString& fieldText) const
{
    const std::optional<QUrl> url = addressFromField(fieldText);
    if (!url)
        return std::nullopt;
    WebLoginCredentials result = _cookies.credentials(*url);
    if (result.cookie.isEmpty())
        return std::nullopt;
    return result;
}

void WebLoginCapture::setLook(const Look& look)
{
    _look = look;
    if (_lookChanged)
        _lookChanged();
}
