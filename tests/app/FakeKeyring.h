/*
 * Keeps secrets in a map keyed by server and account, which a test can seed or read directly, and
 * logs the accounts that find() is asked for.
 */
#pragma once
// An in-memory keyring.

#include "Platform/SecretStore.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace AppTests {

class FakeKeyring : public Platform::SecretStore {
public:
    std::map<std::pair<std::string, std::string>, std::string> secrets;
    // The accounts looked up, in order.
    std::vector<std::string> lookups;

    void store(const std::string& server, const std::string& account, const std::string&,
               const std::string& secret) override
    {
        // A second store for the same pair replaces the earlier secret.
        secrets[{server, account}] = secret;
    }
    std::optional<std::string> find(const std::string& server, const std::string& account) override
    {
        // Logged before the search, so a lookup that finds nothing is recorded too.
        lookups.push_back(account);
        const auto found = secrets.find({server, account});
        return found == secrets.end() ? std::nullopt : std::optional(found->second);
    }
    bool update(const std::string&, const std::string&, const std::string&, const std::string&, const std::string&,
                const std::string&) override
    {
        return false;
    }
    bool remove(const std::string& server, const std::optional<std::string>& account) override
    {
        // Without an account the key takes the empty account name, so entries under the server's
        // named accounts stay.
        return secrets.erase({server, account.value_or("")}) > 0;
    }
    std::vector<Platform::StoredLogin> items(const std::optional<std::string>&) override { return {}; }
};

} // namespace AppTests
