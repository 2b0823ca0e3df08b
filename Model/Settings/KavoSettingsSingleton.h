#pragma once
// The settings dictionary: one live copy per process, stored whole in user defaults after every change.

#include "Platform/Value.h"

#include <memory>
#include <string>
#include <string_view>

namespace Platform {
class SecretStore;
class UserDefaults;
} // namespace Platform

// "SсhedulerEnabled": its second letter is the Cyrillic small letter es (U+0441), not a Latin "c".
// Stored settings and the schedule helper use this exact key; do not "fix" it.
inline constexpr std::string_view kSchedulerEnabledKey = "S\u0441hedulerEnabled";

// Class operations only; main thread only.
class KavoSettingsSingleton {
public:
    KavoSettingsSingleton() = delete;

    // Chooses where settings and proxy passwords are kept (start-up, tests) and drops the live copy,
    // so the next request loads from `defaults`. Unset, the standard user defaults and the user's
    // keyring are used.
    static void setStores(Platform::UserDefaults& defaults, std::shared_ptr<Platform::SecretStore> keyring);

    // The live copy, loaded (and migrated, or made from the factory settings) on first use.
    // Change it in place and call save(), or use setSettingObject().
    static Platform::Dictionary& sharedSettingsDictionary();
    static void setSettingObject(Platform::Value value, std::string_view key);
    // Stores the live copy as "GeneralUserSettings" and synchronizes. A "password" found in a proxy
    // block goes to the keyring (an empty one removes it there) and never into user defaults in the clear;
    // one the keyring does not take is kept enciphered instead.
    static void save();

    // Builds the factory settings and stores them as "UserDefaultsSettings".
    static void CreateUserDefaltsSettings();
    // Adds the keys older versions lacked to the live copy.
    static void updater();
    // Reset: the live copy becomes the factory settings (proxy passwords removed) and is saved.
    static void setDefaultSettings();

    // The nine user-agent texts, in "UserAgentType" index order.
    static Platform::Array getUserAgents();

    // Whether the confirmation of an action (0 quit, 2 FTP download all, 5 save password to keyring,
    // 6 default application) is still to be shown; no for any other action.
    static bool showsMessageForAction(int action);
    // `flag` yes: do not show the action's confirmation again.
    static void setShowsMessage(bool flag, int action);

    // The password of a proxy block ("HTTPProxy", "HTTPSProxy", "SOCKSProxy", "FTPProxy"): the keyring's, else
    // the one kept enciphered when no keyring took it; empty when none.
    static std::string proxyPassword(std::string_view proxyKey);

    // Where a proxy password saved now would be kept: the keyring when it answers, else enciphered with the
    // program's own key, else (no key) only until the program quits.
    enum class SecretKeeping { keyring, enciphered, sessionOnly };
    static SecretKeeping proxyPasswordKeeping();
};
