/*
 * Answers what credentials exist for an address and runs the life of one password manager window.
 * Lookups join two sources, the keychain and the cookie store; browser cookies come from the
 * browser helper, or from the base class when there is none. The window is built on the first
 * PasswordManagerAction, reused by later ones, and closing it only emits a signal. It goes away
 * when releasePasswordManager is called or this object is destroyed.
 */
#include "UI/Intake/IntakeCredentials.h"

#include "UI/Intake/Browsers/RVBrowserHelper.h"
#include "UI/Intake/KavoPassMngrWindow.h"

#include <QtCore/QUrl>

// _seams is declared before _keychain and so is filled first. The keyring in it must not be null,
// as it is dereferenced here.
IntakeCredentials::IntakeCredentials(Seams seams) : _seams(std::move(seams)), _keychain(*_seams.keyring) {}

IntakeCredentials::~IntakeCredentials()
{
    // The window holds pointers to the keychain and the capture and a callback into this object,
    // so it has to go before the members do.
    delete _passwordManager;
}

KavoCooker* IntakeCredentials::cooker()
{
    if (!_context)
        return nullptr;
    // Set on each call, so a context replaced since the last call takes effect.
    _cooker.setContext(_context);
    return &_cooker;
}

std::optional<std::string> IntakeCredentials::getCookiesWithUrl(const std::string& url)
{
    if (!_seams.browsers)
        return CredentialSide::getCookiesWithUrl(url);
    return _seams.browsers->getCookiesWithUrl(QUrl(QString::fromStdString(url)));
}

std::optional<std::string> IntakeCredentials::getCookiesWithUrlWithBrowserName(const std::string& url,
                                                                               const std::string& name)
{
    if (!_seams.browsers)
        return CredentialSide::getCookiesWithUrlWithBrowserName(url, name);
    return _seams.browsers->getCookiesWithUrlWithBrowserName(QUrl(QString::fromStdString(url)), name);
}

void IntakeCredentials::initBrowsers()
{
    if (_seams.browsers)
        _seams.browsers->initBrowsers();
}

std::vector<std::string> IntakeCredentials::fullPathForBrowsers()
{
    if (!_seams.browsers)
        return CredentialSide::fullPathForBrowsers();
    return _seams.browsers->fullPathForBrowsers();
}

Platform::Dictionary IntakeCredentials::getAvailableAuth(const std::string& url)
{
    const QString text = QString::fromStdString(url);
    QUrl address(text);
    // Text that does not parse to a host gets a second try with its odd characters escaped. The
    // reserved characters stay as they are, and so does '%', or an existing "%20" would become
    // "%2520".
    if (address.host().isEmpty())
        address = QUrl(QString::fromLatin1(QUrl::toPercentEncoding(text, ":/?#[]@!$&'()*+,;=%")));
    const QString host = address.host();
    if (host.isEmpty())
        return {};
    Platform::Dictionary found;
    if (std::optional<Platform::Dictionary> account = _keychain.getAccountForAddress(address))
        found["StoredPassAuth"] = std::move(*account);
    // A stored web login is offered only when its "cookie" is a string; the two kinds are
    // independent, so the result may hold both, one or neither.
    if (KavoCooker* store = cooker())
        if (std::optional<Platform::Dictionary> login = store->getDCookieByHost(host.toStdString()))
            if (Platform::lookup(*login, "cookie").isString())
                found["StoredCookieAuth"] = std::move(*login);
    return found;
}

KavoPassMngrWindow* IntakeCredentials::passwordManager() const
{
    return _passwordManager;
}

bool IntakeCredentials::isPasswordManagerOpen() const
{
    return _passwordManager && _passwordManager->isVisible();
}

void IntakeCredentials::PasswordManagerAction()
{
    if (!_passwordManager) {
        _passwordManager = new KavoPassMngrWindow(
            {&_keychain, _seams.capture.get(),
             [this](int64_t manual, int64_t count, int64_t type) { emit sendAddPassEvent(manual, count, type); }});
        // The window must survive its own close, because releasePasswordManager still unlinks it
        // from the main window afterwards.
        _passwordManager->setAttribute(Qt::WA_DeleteOnClose, false);
        if (KavoCustomWindow* main = _seams.mainWindow ? _seams.mainWindow() : nullptr) {
            _passwordManager->setMainWnd(main);
            main->setModalWnd(_passwordManager);
        }
        _passwordManager->setCloseHandler([this] { emit closePasswordManagerWindow(); });
        _passwordManager->keyChainController()->setCooker(cooker());
        _passwordManager->keyChainController()->initController();
    }
    // Runs on every opening, not just the first, unlike the setup above.
    _passwordManager->windowDidLoad();
    _passwordManager->makeKeyAndOrderFront();
}

void IntakeCredentials::releasePasswordManager()
{
    if (!_passwordManager)
        return;
    // The main window may have another modal window by now; only a link to this one is cleared.
    if (KavoCustomWindow* main = _passwordManager->mainWnd(); main && main->modalWnd() == _passwordManager)
        main->setModalWnd(nullptr);
    _passwordManager->setMainWnd(nullptr);
    // Released after the close that asked for it has returned.
    _passwordManager->deleteLater();
    // Cleared at once, though the object lives until the event loop deletes it, so an opening in
    // between builds a new window.
    _passwordManager = nullptr;
}
