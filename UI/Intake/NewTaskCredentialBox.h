#pragma once
// The new-download dialog's stored credentials: the box that sends them, the table that lists them, the
// password manager that picks one (a modal child of the dialog while open) and the lookup by the address's
// host. The dialog places the controls. Main thread only.

#include "Platform/Value.h"
#include "UI/Intake/WebLoginWindow.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Platform {
class SecretStore;
}
class CredentialSide;
class CredentialTableModel;
class KavoCooker;
class KavoCustomWindow;
class KavoKeychain;
class KavoPassMngrWindow;
class KavoTagger;
class QCheckBox;
class QPushButton;
class QTableView;
class RVUrl;
class StoredCredentials;

class NewTaskCredentialBox : public QObject {
    Q_OBJECT
public:
    struct Seams {
        std::shared_ptr<Platform::SecretStore> keyring;
        // The stored logins and cookies an address offers.
        std::shared_ptr<CredentialSide> credentials;
        // The picker's web-login capture.
        std::shared_ptr<WebLoginWindow> capture = std::make_shared<NoWebLoginWindow>();
    };

    // The picker opens modal to `window`.
    NewTaskCredentialBox(Seams seams, KavoCustomWindow& window, QObject* parent = nullptr);
    ~NewTaskCredentialBox() override;

    QCheckBox* autorizeBox() const { return _chkAutorize; }
    QTableView* authList() const { return _tblAuthList; }
    QPushButton* selCookieButton() const { return _btnSelCookie; }
    KavoPassMngrWindow* passMngrWindow() const;
    const StoredCredentials& cookieFromStorage() const { return *_cookieFromStorage; }

    // The keyring and the store's web logins; without a keyring there is no picker.
    void initPassManager(KavoTagger* tagger);
    bool getUseAuthorization() const;
    void setUseAuthorization(bool use);
    // The table and the picker's button.
    void showControls(bool shown);

    // Starts anew with what is stored for the URL's host; the box is on when something is.
    void setAvailableAuth(const std::string& url);
    // From the saved defaults; the box is on when their cookie or login was found.
    void takeDefaults(const Platform::Dictionary& saved);
    // From an edited task; the box is on when the task has stored credentials.
    void takeTask(const RVUrl& task);
    void selectCookieAction();
    void removeAuthAction(int row);
    // An empty dictionary.
    void startCredentials();
    // None: nothing goes out with the next hand-off.
    void dropCredentials();

    // The hand-offs' and the saved defaults' credential keys; empty without a credential dictionary.
    std::function<void(Platform::Dictionary&)> addKeys() const;
    std::function<void(Platform::Dictionary&)> editKeys() const;
    std::function<void(Platform::Dictionary&)> defaultsKeys() const;

signals:
    // The box was clicked or the lookup set it.
    void boxChanged();
    // A login added in the picker: (manual, count, type).
    void sendAddPassEvent(int64_t manual, int64_t count, int64_t type);

private:
    void selectCookieDidEnd();
    void reloadAuthTable();

    Seams _seams;
    KavoCustomWindow& _window;
    std::unique_ptr<KavoKeychain> _keychain;
    std::unique_ptr<KavoCooker> _cooker;
    std::unique_ptr<StoredCredentials> _cookieFromStorage;
    QPointer<KavoPassMngrWindow> _passMngrWindow;
    QCheckBox* _chkAutorize;
    QPushButton* _btnSelCookie;
    QTableView* _tblAuthList;
    CredentialTableModel* _authModel;
};
