/*
 * Reads and changes site logins in a secret store and hands them out as dictionaries. Some methods
 * parse their service text with LoginServer::typed into a server and a protocol; others only
 * lower-case it and use it as the stored server's key. Listings carry no password: one is read
 * through passwordForService for a login already picked. Changes check their arguments, announce
 * themselves to LoginRound and only then touch the store. The store's exceptions end here, as an
 * empty or false answer and, where the method takes one, a filled Error.
 */
#include "UI/Intake/KavoKeychain.h"

#include "App/Intake/LoginRound.h"
#include "App/Intake/LoginServer.h"
#include "UI/Controls/UiLog.h"

#include <algorithm>
#include <cctype>

namespace {

// Where the settings keep the proxy's password; never a site's login.
constexpr const char* kProxyServer = "com.tarvex.Kavo3.proxy";
// The listings skip logins of this protocol as well, whatever server they are stored under.
constexpr const char* kProxyProtocol = "proxy";

std::string lowered(std::string text)
{
    // Taking the character as unsigned matters: std::tolower is undefined for negative values,
    // which bytes above 127 can be as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

Platform::Dictionary entryOf(const Platform::StoredLogin& login)
{
    return {{"srvr", login.server}, {"acct", login.account}, {"ptcl", login.protocol}, {"cdat", login.created}};
}

} // namespace

std::string KavoKeychain::serverOf(const std::string& service)
{
    return LoginServer::typed(service).server();
}

std::string KavoKeychain::shownServer(const Platform::Dictionary& entry)
{
    return LoginServer::stored(Platform::lookup(entry, "srvr").toString(), Platform::lookup(entry, "ptcl").toString())
        .shown();
}

bool KavoKeychain::isProxy(const std::string& server) const
{
    // Both sides are lowered, so the proxy's entry is recognised in any spelling of its case.
    return lowered(server) == lowered(kProxyServer);
}

// Returns false in every case, so a failing change can return this call directly. The caller may
// pass no Error. The reads pass false for log and the changes true.
bool KavoKeychain::fail(Error* error, int code, const std::string& reason, bool log)
{
    if (log)
        qCWarning(kavoUi).noquote() << QString::fromStdString(errorDomain) << code << QString::fromStdString(reason);
    if (error)
        *error = {code, reason};
    return false;
}

std::vector<Platform::Dictionary> KavoKeychain::allAccounts(Error* error)
{
    std::vector<Platform::Dictionary> entries;
    try {
        for (const Platform::StoredLogin& login : _store.items())
            if (!isProxy(login.server) && login.protocol != kProxyProtocol)
                entries.push_back(entryOf(login));
    } catch (const Platform::SecretStoreError& e) {
        // Not returned: the list, still empty when the store cannot be read, is the answer.
        fail(error, e.code(), e.what(), false);
    }
    return entries;
}

std::vector<Platform::Dictionary> KavoKeychain::accountsForService(const std::string& service, Error* error)
{
    std::vector<Platform::Dictionary> entries;
    const std::string server = lowered(service);
    // An empty or proxy server gives an empty list without an error, so a caller cannot tell it
    // from a server with no logins.
    if (server.empty() || isProxy(server))
        return entries;
    try {
        for (const Platform::StoredLogin& login : _store.items(server))
            if (login.protocol != kProxyProtocol)
                entries.push_back(entryOf(login));
    } catch (const Platform::SecretStoreError& e) {
        fail(error, e.code(), e.what(), false);
    }
    return entries;
}

// Looks only at the first login. If that one has no password the answer is none, even when a later
// login has one.
std::optional<Platform::Dictionary> KavoKeychain::getAccountForHost(const std::string& host)
{
    const std::vector<Platform::Dictionary> entries = accountsForService(host);
    if (entries.empty())
        return std::nullopt;
    Platform::Dictionary entry = entries.front();
    const std::optional<std::string> password =
        passwordForService(Platform::lookup(entry, "srvr").toString(), Platform::lookup(entry, "acct").toString());
    if (!password)
        return std::nullopt;
    entry["pass"] = *password;
    return entry;
}

// Tries the candidate servers in the order LoginServer gives them, and each server's logins in
// store order; the first login that serves the address and has a password wins.
std::optional<Platform::Dictionary> KavoKeychain::getAccountForAddress(const QUrl& address)
{
    for (const std::string& server : LoginServer::serversFor(address)) {
        if (isProxy(server))
            continue;
        std::vector<Platform::StoredLogin> logins;
        try {
            logins = _store.items(server);
        } catch (const Platform::SecretStoreError&) {
            // A store that fails ends the search instead of moving on to the next server.
            return std::nullopt;
        }
        for (const Platform::StoredLogin& login : logins) {
            // Being filed under the right server is not enough: the login's own protocol also
            // decides whether it serves this address.
            if (login.protocol == kProxyProtocol || !LoginServer::stored(login.server, login.protocol).serves(address))
                continue;
            // A login without a password does not end the search; the next login or server gets
            // its turn.
            if (const std::optional<std::string> password = passwordForService(login.server, login.account)) {
                Platform::Dictionary entry = entryOf(login);
                entry["pass"] = *password;
                return entry;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> KavoKeychain::passwordForService(const std::string& service, const std::string& account,
                                                            Error* error)
{
    const std::string server = lowered(service);
    if (server.empty() || account.empty()) {
        fail(error, missingArguments, "missing server or account", false);
        return std::nullopt;
    }
    if (isProxy(server))
        return std::nullopt;
    try {
        std::optional<std::string> password = _store.find(server, account);
        // An empty password counts as none, so callers need not test for it.
        if (!password || password->empty())
            return std::nullopt;
        return password;
    } catch (const Platform::SecretStoreError& e) {
        fail(error, e.code(), e.what(), false);
        return std::nullopt;
    }
}

bool KavoKeychain::hasAccount(const std::string& service, const std::string& account)
{
    // The service goes through serverOf, so typed text finds the stored server; the account must
    // match exactly, including case.
    const std::vector<Platform::Dictionary> entries = accountsForService(serverOf(service));
    return std::any_of(entries.begin(), entries.end(), [&](const Platform::Dictionary& entry) {
        return Platform::lookup(entry, "acct").toString() == account;
    });
}

bool KavoKeychain::setPassword(const std::string& password, const std::string& service, const std::string& account,
                               Error* error)
{
    const LoginServer login = LoginServer::typed(service);
    const std::string server = login.server();
    // Refused arguments return before LoginRound is told, since nothing in the store changes.
    if (server.empty() || account.empty())
        return fail(error, missingArguments, "missing server or account", true);
    if (isProxy(server))
        return fail(error, missingArguments, "the proxy's server is not a site", true);
    // Whatever comes of the change, the adds look the logins up again.
    LoginRound::keyringChanged();
    try {
        _store.store(server, account, login.protocol(), password);
        // Runs only after the new login is stored. Skipped are the account just written and proxy
        // entries, which may not be removed from here.
        for (const Platform::StoredLogin& login : _store.items(server))
            if (login.account != account && login.protocol != kProxyProtocol)
                _store.remove(server, login.account);
        return true;
    } catch (const Platform::SecretStoreError& e) {
        return fail(error, e.code(), e.what(), true);
    }
}

// The two services are read differently: the old one is a key to find, the new one is typed text
// to parse. All four names must be present, but the password is not checked.
bool KavoKeychain::updatePassword(const std::string& password, const std::string& service, const std::string& account,
                                  const std::string& newService, const std::string& newAccount, Error* error)
{
    std::string server = lowered(service);
    // Drops a single closing slash, so "Example.com:8080/" looks for "example.com:8080".
    if (server.ends_with('/'))
        server.pop_back();
    const LoginServer newLogin = LoginServer::typed(newService);
    const std::string newServer = newLogin.server();
    if (server.empty() || account.empty() || newServer.empty() || newAccount.empty())
        return fail(error, missingArguments, "missing server or account", true);
    // Checks both ends, so the proxy's entry can be neither moved away nor written over.
    if (isProxy(server) || isProxy(newServer))
        return fail(error, missingArguments, "the proxy's server is not a site", true);
    // Whatever comes of the change, the adds look the logins up again.
    LoginRound::keyringChanged();
    try {
        // False from the store means that the old login was not there, which is reported as
        // notFound.
        if (!_store.update(server, account, newServer, newAccount, newLogin.protocol(), password))
            return fail(error, notFound, "no such login", true);
        return true;
    } catch (const Platform::SecretStoreError& e) {
        return fail(error, e.code(), e.what(), true);
    }
}

bool KavoKeychain::deletePassword(const std::string& service, const std::optional<std::string>& account, Error* error)
{
    const std::string server = lowered(service);
    if (server.empty())
        return fail(error, missingArguments, "missing server", true);
    // Answers as if nothing were stored, and leaves the proxy's password in place.
    if (isProxy(server))
        return fail(error, notFound, "no such login", true);
    // Whatever comes of the change, the adds look the logins up again.
    LoginRound::keyringChanged();
    try {
        bool removed = false;
        // An empty account means the same as none: every login of the server goes.
        if (account && !account->empty()) {
            removed = _store.remove(server, *account);
        } else {
            // The removal stands before the "||" on purpose. The other way round, the first
            // success would short-circuit the rest: with three logins only one would be deleted.
            for (const Platform::StoredLogin& login : _store.items(server))
                if (login.protocol != kProxyProtocol)
                    removed = _store.remove(server, login.account) || removed;
        }
        // The error is made and logged only when nothing was removed; one removal among several is
        // enough for true.
        return removed || fail(error, notFound, "no such login", true);
    } catch (const Platform::SecretStoreError& e) {
        return fail(error, e.code(), e.what(), true);
    }
}
