#pragma once
// One proxy's page of the Proxy pane: its switch, server, port, user and password, and for SOCKS the version.

#include "Model/Settings/KavoSettingsSingleton.h"
#include "Platform/Value.h"

#include <QtWidgets/QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class ProxyFieldsView : public QWidget {
    Q_OBJECT
public:
    struct Keys {
        const char* enabledKey; // "EnabledHTTPProxy"
        const char* blockKey; // "HTTPProxy"
        const char* switchTitle;
        bool socks; // also "type": 0 SOCKS4, 1 SOCKS5
    };

    explicit ProxyFieldsView(const Keys& keys, QWidget* parent = nullptr);

    // The password comes from the keyring, not from the settings.
    void setupSettings(const Platform::Dictionary& settings);
    // The block gets a "password" only when the user edited that field: saving moves it to the keyring, and an
    // untouched field (perhaps empty because the keyring did not answer) must not replace the stored one.
    void storeSettings(Platform::Dictionary& shared) const;
    // Says under the password where a password typed now will be kept when that is not the keyring.
    void showPasswordKeeping(KavoSettingsSingleton::SecretKeeping keeping);

    QCheckBox* switchBox() const { return _switch; }
    QLineEdit* serverField() const { return _server; }
    QLineEdit* portField() const { return _port; }
    QLineEdit* userField() const { return _user; }
    QLineEdit* passwordField() const { return _password; }
    QLabel* passwordNotice() const { return _passwordNotice; }
    // Null but for SOCKS.
    QRadioButton* socks4Button() const { return _socks4; }
    QRadioButton* socks5Button() const { return _socks5; }

private:
    Keys _keys;
    QCheckBox* _switch = nullptr;
    QLineEdit* _server = nullptr;
    QLineEdit* _port = nullptr;
    QLineEdit* _user = nullptr;
    QLineEdit* _password = nullptr;
    QLabel* _passwordNotice = nullptr;
    QRadioButton* _socks4 = nullptr;
    QRadioButton* _socks5 = nullptr;
};
