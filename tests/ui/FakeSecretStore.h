/*
 * Plays the keyring behind Platform::SecretStore, holding logins in a map keyed by server and
 * account. Each operation first throws if nothing is to answer; store, update and remove then
 * throw if their own refusal switch is set. Only after that is the map touched, so a refused call
 * leaves it as it was. Tests set the switches and can read the map directly. Nothing here locks,
 * so use it from one thread at a time.
 */
#pragma once
// An in-memory keyring that keeps protocols and creation dates as the real one does, and fails on request.

#include "Platform/SecretStore.h"

#include <chrono>
#include <map>
#include <string>
#include <utility>

class FakeSecretStore : public Platform::SecretStore {
public:
    struct Item {
        std::string protocol;
        std::string secret;
        Platform::Date created;
    };
    std::map<std::pair<std::string, std::string>, Item> items_;
    // Every store (or update, or remove) then throws, as a locked keyring does.
    bool refuseStore = false;
    bool refuseUpdate = false;
    bool refuseRemove = false;
    // Nothing answers at all, as when no keyring runs or it is locked.
    bool unreachable = false;
    // Creation dates count up from here, one second per item, so the list's order is known.
    Platform::Date nextDate = Platform::Date(std::chrono::milliseconds(1'700'000'000'000));

    void store(const std::string& server, const std::string& account, const std::string& protocol,
               const std::string& secret) override
    {
        throwWhenUnreachable();
        if (refuseStore)
            throw Platform::SecretStoreError(2, "the keyring is locked");
        // Storing under a pair that is already there overwrites the item and gives it a fresh
        // date; unlike update(), this raises no error for a taken key.
        items_[{server, account}] = {protocol, secret, stamp()};
    }
    std::optional<std::string> find(const std::string& server, const std::string& account) override
    {
        throwWhenUnreachable();
        const auto found = items_.find({server, account});
        return found == items_.end() ? std::nullopt : std::optional(found->second.secret);
    }
    bool update(const std::string& server, const std::string& account, const std::string& newServer,
                const std::string& newAccount, const std::string& newProtocol, const std::string& secret) override
    {
        throwWhenUnreachable();
        if (refuseUpdate)
            throw Platform::SecretStoreError(2, "the keyring is locked");
        const auto found = items_.find({server, account});
        if (found == items_.end())
            return false;
        // A move onto another item's key is refused, but keeping the same pair is allowed, so a
        // plain change of secret passes. This must come before the erase below, or a failed move
        // would lose the login.
        if (std::pair(server, account) != std::pair(newServer, newAccount) && items_.contains({newServer, newAccount}))
            throw Platform::SecretStoreError(3, "the new server and account are taken");
        // Copied, since the erase below ends the life of what found points to. The copy carries
        // the creation date over to the new key.
        Item moved = found->second;
        moved.protocol = newProtocol;
        moved.secret = secret;
        items_.erase(found);
        items_[{newServer, newAccount}] = moved;
        return true;
    }
    bool remove(const std::string& server, const std::optional<std::string>& account) override
    {
        throwWhenUnreachable();
        if (refuseRemove)
            throw Platform::SecretStoreError(2, "the keyring is locked");
        bool removed = false;
        // Without an account every login of the server goes. erase() hands back the next iterator,
        // so the loop steps forward itself only past an item it kept.
        for (auto it = items_.begin(); it != items_.end();)
            if (it->first.first == server && (!account || it->first.second == *account)) {
                it = items_.erase(it);
                removed = true;
            } else {
                ++it;
            }
        return removed;
    }
    // The list comes in map order, by server and then account, not by date, and leaves the secrets
    // out.
    std::vector<Platform::StoredLogin> items(const std::optional<std::string>& server = std::nullopt) override
    {
        throwWhenUnreachable();
        std::vector<Platform::StoredLogin> logins;
        for (const auto& [key, item] : items_)
            if (!server || key.first == *server)
                logins.push_back({key.first, key.second, item.protocol, item.created});
        return logins;
    }

private:
    void throwWhenUnreachable() const
    {
        if (unreachable)
            throw Platform::SecretStoreError(1, "no keyring answers");
    }
    Platform::Date stamp()
    {
        const Platform::Date date = nextDate;
        nextDate += std::chrono::seconds(1);
        return date;
    }
};
