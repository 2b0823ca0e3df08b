#pragma once

#include "Platform/SecretStore.h"

namespace Platform {

// The user's keyring through the Secret Service (libsecret, synchronous calls). Items carry the
// schema "com.tarvex.Kavo3.InternetPassword" with the attributes server, account and protocol,
// so the program only ever sees the items it created itself.
class LibsecretStore : public SecretStore {
public:
    void store(const std::string& server, const std::string& account, const std::string& protocol,
               const std::string& secret) override;
    std::optional<std::string> find(const std::string& server, const std::string& account) override;
    bool update(const std::string& server, const std::string& account, const std::string& newServer,
                const std::string& newAccount, const std::string& newProtocol, const std::string& secret) override;
    bool remove(const std::string& server, const std::optional<std::string>& account) override;
    std::vector<StoredLogin> items(const std::optional<std::string>& server = std::nullopt) override;
};

}  // namespace Platform
