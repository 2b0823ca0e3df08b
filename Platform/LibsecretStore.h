#pragma once

#include "Platform/SecretStore.h"

namespace Platform {

// The user's keyring through the Secret Service (libsecret, synchronous calls on the connection it keeps, which
// openSecretServiceAhead may have opened beforehand). Items carry the schema "com.tarvex.Kavo3.InternetPassword"
// with the attributes server, account and protocol, so the program only ever sees the items it created itself. The
// service is looked for again at a call it failed, so a keyring started, started again or unlocked after the program
// started serves it; in a burst (Platform::BurstScope) once, the burst's later calls failing alike.
class LibsecretStore : public SecretStore {
public:
    void store(const std::string& server, const std::string& account, const std::string& protocol,
               const std::string& secret) override;
    std::optional<std::string> find(const std::string& server, const std::string& account) override;
    bool update(const std::string& server, const std::string& account, const std::string& newServer,
                const std::string& newAccount, const std::string& newProtocol, const std::string& secret) override;
    bool remove(const std::string& server, const std::optional<std::string>& account) override;
    std::vector<StoredLogin> items(const std::optional<std::string>& server = std::nullopt) override;

private:
    // Each call made once on the connection libsecret keeps.
    static void storeOnce(const std::string& server, const std::string& account, const std::string& protocol,
                          const std::string& secret);
    static std::optional<std::string> findOnce(const std::string& server, const std::string& account);
    static bool updateOnce(const std::string& server, const std::string& account, const std::string& newServer,
                           const std::string& newAccount, const std::string& newProtocol, const std::string& secret);
    static bool removeOnce(const std::string& server, const std::optional<std::string>& account);
    static std::vector<StoredLogin> itemsOnce(const std::optional<std::string>& server);
};

}  // namespace Platform
