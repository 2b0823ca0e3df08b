#pragma once
// What the controller asks of the stored logins, the browsers' cookies and the password manager. Until they
// exist there are no stored credentials, no browser cookies and no open password manager.

#include "Platform/Value.h"

#include <optional>
#include <string>
#include <vector>

namespace Platform {
class ObjectContext;
} // namespace Platform

// Main thread only.
class CredentialSide {
public:
    virtual ~CredentialSide() = default;

    // The store's context, once launch opened it; before, no web login is stored.
    virtual void setManagedObjectContext(Platform::ObjectContext* context) { (void)context; }

    // "StoredPassAuth" {"srvr", "acct", "pass"}, only from a login saved for the address's protocol family, host
    // and port, and "StoredCookieAuth" {"uid", "cookie"} of its host; each only when stored.
    virtual Platform::Dictionary getAvailableAuth(const std::string& url)
    {
        (void)url;
        return {};
    }
    // The browsers' cookie text for the URL ("name=value; ..."), none when no browser has one.
    virtual std::optional<std::string> getCookiesWithUrl(const std::string& url)
    {
        (void)url;
        return std::nullopt;
    }
    virtual std::optional<std::string> getCookiesWithUrlWithBrowserName(const std::string& url, const std::string& name)
    {
        (void)url, (void)name;
        return std::nullopt;
    }
    // Builds the table of installed browsers.
    virtual void initBrowsers() {}
    virtual std::vector<std::string> fullPathForBrowsers() { return {}; }
    virtual bool isPasswordManagerOpen() const { return false; }
    // The password manager's window, made on first use, to the front.
    virtual void PasswordManagerAction() {}
    // Drops the closed window and its link to the main window.
    virtual void releasePasswordManager() {}
};
