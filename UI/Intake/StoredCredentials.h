#pragma once
// The new-download dialog's stored credentials, without widgets: a keyring login under "StoredPassAuth" and a
// captured web-login cookie under "StoredCookieAuth", where they come from, the table's rows and what the
// hand-offs and the saved defaults carry of them. Main thread only.

#include "Platform/Value.h"

#include <optional>
#include <string>
#include <vector>

class CredentialSide;
class KavoCooker;
class KavoKeychain;
class RVTask;

class StoredCredentials {
public:
    // No dictionary and an empty one differ in the hand-off: exists() tells them apart.
    bool exists() const { return _entries.has_value(); }
    void start(); // an empty dictionary
    void drop(); // none
    const Platform::Dictionary& entries() const;

    // Starts anew with what is stored for the URL's host; true when something is.
    bool takeAvailableFor(const std::string& url, CredentialSide& credentials);
    // From the saved defaults: the cookie whose uid is "cookie", the login of the host "Service"; true when either
    // was found.
    bool takeDefaults(const Platform::Dictionary& newTaskDefaults, KavoCooker& cooker, KavoKeychain& keychain);
    // From an edited task: its user name (with its password) and its stored cookie; true when the task has a user
    // name, a password or a stored-cookie id.
    bool takeTask(const RVTask& task, KavoCooker& cooker);
    // The password manager's pick: a cookie entry or a login; no pick removes the login.
    void takePicked(const std::optional<Platform::Dictionary>& picked);
    // Dropping the last row drops the dictionary.
    void removeRow(int row);

    // One row per entry in key order: the account, else the host; "******" for a password, a note for a cookie.
    struct Row {
        std::string user;
        std::string pass;
    };
    std::vector<Row> rows() const;

    // The hand-offs' credential keys; called only with the box on and a dictionary.
    // The stored cookie goes after the request's own, joined with ";".
    void addToAddParams(Platform::Dictionary& params) const;
    // The stored cookie replaces the task's; a login with account and password turns authorization on.
    void addToEditParams(Platform::Dictionary& params) const;
    // "cookie", "Service" and "UserName" for the saved defaults (box on only).
    void addToDefaults(Platform::Dictionary& defaults) const;

private:
    const Platform::Dictionary* entry(std::string_view key) const;

    std::optional<Platform::Dictionary> _entries;
};
