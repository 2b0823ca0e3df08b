#pragma once
// The program's credential side: the stored logins an address offers (site password from the keyring, web
// login from the cookie store), the browsers' cookies and the password manager's window, made on first use and
// released once closed. It tells the application of the closed window and added logins by signals; the program
// connects them once. Main thread only.

#include "App/Seams/CredentialSide.h"
#include "Model/Store/KavoCooker.h"
#include "UI/Intake/KavoKeychain.h"
#include "UI/Intake/WebLoginWindow.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <cstdint>
#include <functional>
#include <memory>

namespace Platform {
class ObjectContext;
class SecretStore;
} // namespace Platform
class KavoCustomWindow;
class KavoPassMngrWindow;
class RVBrowserHelper;

class IntakeCredentials : public QObject, public CredentialSide {
    Q_OBJECT
public:
    struct Seams {
        std::shared_ptr<Platform::SecretStore> keyring;
        // The main window, which the password manager is modal to; null before launch made it.
        std::function<KavoCustomWindow*()> mainWindow;
        // Until the capture window exists, every capture is cancelled.
        std::shared_ptr<WebLoginWindow> capture = std::make_shared<NoWebLoginWindow>();
        // The installed browsers; without them no browser has cookies.
        std::shared_ptr<RVBrowserHelper> browsers;
    };

    explicit IntakeCredentials(Seams seams);
    ~IntakeCredentials() override;

    void setManagedObjectContext(Platform::ObjectContext* context) override { _context = context; }
    Platform::Dictionary getAvailableAuth(const std::string& url) override;
    std::optional<std::string> getCookiesWithUrl(const std::string& url) override;
    std::optional<std::string> getCookiesWithUrlWithBrowserName(const std::string& url,
                                                                const std::string& name) override;
    void initBrowsers() override;
    std::vector<std::string> fullPathForBrowsers() override;
    bool isPasswordManagerOpen() const override;
    void PasswordManagerAction() override;
    void releasePasswordManager() override;

    // Null until first opened and after it was released.
    KavoPassMngrWindow* passwordManager() const;
    // What another password manager (the preferences' own) works on: the keyring's logins, the store's web
    // logins (null before the store opened), the web-login capture and the add-password usage event.
    KavoKeychain& keychain() { return _keychain; }
    KavoCooker* cooker();
    WebLoginWindow& capture() const { return *_seams.capture; }

signals:
    // The password manager's window closed (the application's closePasswordManagerWindow).
    void closePasswordManagerWindow();
    // A login added in the password manager: (manual, count, type).
    void sendAddPassEvent(int64_t manual, int64_t count, int64_t type);

private:
    Seams _seams;
    Platform::ObjectContext* _context = nullptr;
    KavoKeychain _keychain;
    KavoCooker _cooker;
    QPointer<KavoPassMngrWindow> _passwordManager;
};
