#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Value.h"

namespace Platform {

// A failure of the secret store itself (service unreachable, locked, refused). "Nothing stored"
// is never an error: lookups answer no value and removals answer false for it.
class SecretStoreError : public std::runtime_error {
public:
    SecretStoreError(int code, const std::string& message) : std::runtime_error(message), _code(code) {}
    int code() const { return _code; }

private:
    int _code;
};

// What the store tells about one stored login; never the secret itself.
struct StoredLogin {
    std::string server;
    std::string account;
    std::string protocol;  // "http", "https", "ftp", "ftps", ...
    Date created;
};

// Site and proxy passwords kept in the user's keyring: at most one item per (server, account).
// Servers and accounts are compared exactly; callers normalise (e.g. lower-case the host) first.
// Secrets are bytes (normally UTF-8 text). Every call may throw SecretStoreError.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Adds or replaces the item of (server, account); a previous item of that pair is replaced
    // whatever its protocol.
    virtual void store(const std::string& server, const std::string& account, const std::string& protocol,
                       const std::string& secret) = 0;

    // The secret of (server, account), whatever the protocol; no value when there is no such item.
    virtual std::optional<std::string> find(const std::string& server, const std::string& account) = 0;

    // Moves the item of (server, account) to (newServer, newAccount) with a new protocol and secret,
    // keeping its creation date. False when there is no such item; throws when another item already
    // holds (newServer, newAccount).
    virtual bool update(const std::string& server, const std::string& account, const std::string& newServer,
                        const std::string& newAccount, const std::string& newProtocol, const std::string& secret) = 0;

    // Removes the item of (server, account), or every item of the server when no account is given.
    // False when nothing matched.
    virtual bool remove(const std::string& server, const std::optional<std::string>& account) = 0;

    // The stored items of one server, or all of them when no server is given.
    virtual std::vector<StoredLogin> items(const std::optional<std::string>& server = std::nullopt) = 0;
};

}  // namespace Platform
