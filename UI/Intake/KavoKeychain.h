#pragma once
// Site passwords in the user's keyring, one login per server. A server is a host, or a host and port, and each
// login keeps its protocol: together they say which service it was given for (LoginServer), and a download
// takes a login only from a server that serves its address. Entries travel as account entries {"srvr", "acct",
// "ptcl", "cdat"} (+ "pass" once read). The proxy's password shares the keyring: every listing, lookup and deletion
// here passes it by. Failures of changes are logged with their reason, never with a secret. The keyring's schema
// already keeps the program to its own items, so there is no lookup by label. Main thread only.

#include "Platform/SecretStore.h"
#include "Platform/Value.h"

#include <optional>
#include <string>
#include <vector>

class QUrl;

class KavoKeychain {
public:
    static constexpr const char* errorDomain = "com.tarvex.Kavo3.Keychain";
    // A server or account is missing.
    static constexpr int missingArguments = -1001;
    // No login of that server and account.
    static constexpr int notFound = -1003;

    struct Error {
        int code = 0;
        std::string reason;
    };

    // The store must outlive the keychain.
    explicit KavoKeychain(Platform::SecretStore& store) : _store(store) {}

    // Every stored site password; empty on failure.
    std::vector<Platform::Dictionary> allAccounts(Error* error = nullptr);
    // The logins of one server (compared lower-cased).
    std::vector<Platform::Dictionary> accountsForService(const std::string& service, Error* error = nullptr);
    // The first login of a stored server with its "pass"; none when it has no login or the password is empty.
    std::optional<Platform::Dictionary> getAccountForHost(const std::string& host);
    // The login a download of the address may carry, with its "pass": one saved for its protocol family, host
    // and port; none when no such login has a password.
    std::optional<Platform::Dictionary> getAccountForAddress(const QUrl& address);
    // None when nothing is stored or the stored password is empty.
    std::optional<std::string> passwordForService(const std::string& service, const std::string& account,
                                                  Error* error = nullptr);
    // Whether the server the service text names has a login of the account.
    bool hasAccount(const std::string& service, const std::string& account);

    // Stores the login under the server the service text names, with its protocol (http when it has no scheme),
    // then removes the server's other logins, so a server keeps exactly one and a failed store loses none.
    bool setPassword(const std::string& password, const std::string& service, const std::string& account,
                     Error* error = nullptr);
    // Moves a login to the server the new service text names, with that text's protocol, a new account and
    // password, keeping its creation date.
    bool updatePassword(const std::string& password, const std::string& service, const std::string& account,
                        const std::string& newService, const std::string& newAccount, Error* error = nullptr);
    // The login of (service, account), or every login of the server without an account.
    bool deletePassword(const std::string& service, const std::optional<std::string>& account, Error* error = nullptr);

    // The server a service text names, as the keyring keeps it (LoginServer::typed).
    static std::string serverOf(const std::string& service);
    // What the password manager shows for an account entry's server and protocol (LoginServer::shown).
    static std::string shownServer(const Platform::Dictionary& entry);

private:
    bool isProxy(const std::string& server) const;
    bool fail(Error* error, int code, const std::string& reason, bool log);

    Platform::SecretStore& _store;
};
