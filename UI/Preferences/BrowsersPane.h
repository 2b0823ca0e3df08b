#pragma once
// The Browsers pane: the browser extensions' page, the caught MIME types and the stored logins. The MIME list
// starts empty at every opening and is never stored.

#include "UI/Preferences/MimeTypeRows.h"
#include "UI/Preferences/PreferencesPane.h"

#include <cstdint>
#include <string>

class KavoHelpButton;
class KavoKeychainController;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
struct PreferencesSeams;

class BrowsersPane : public PreferencesPane {
    Q_OBJECT
public:
    explicit BrowsersPane(const PreferencesSeams& seams, QWidget* parent = nullptr);

    void setupSettings(const Platform::Dictionary& settings) override;
    void storeSettings(Platform::Dictionary& shared) override;
    int paneHeight() const override { return 340; }

    const MimeTypeRows& mimeTypes() const { return _mimeTypes; }
    QPushButton* btnInstallExt() const { return _btnInstallExt; }
    QTableWidget* tblMimeTypes() const { return _tblMimeTypes; }
    QLineEdit* fldMime() const { return _fldMime; }
    QLineEdit* fldDescript() const { return _fldDescript; }
    QLineEdit* fldExten() const { return _fldExten; }
    QPushButton* btnAddMimeType() const { return _btnAddMimeType; }
    QPushButton* btnRemoveMimeType() const { return _btnRemoveMimeType; }
    QPushButton* btnRestoreDefaults() const { return _btnRestoreDefaults; }
    // Null without a keychain.
    KavoKeychainController* accountsContr() const { return _accountsContr; }
    KavoHelpButton* btnHelp() const { return _btnHelp; }

signals:
    // A page to open with the desktop's handler (the extensions' page, help).
    void openURL(const std::string& url);
    // The password manager added logins: (manual, count, type).
    void sendAddPassEvent(int64_t manual, int64_t count, int64_t type);

private:
    void btnInstallExtAction();
    void setDefaultMimeTypes();
    void didEndAddMimeTypeAction();
    void removeMimeTypeAction();
    void mimeTypeItemChanged(QTableWidgetItem* item);
    void sortMimeTypes(int column);
    void reloadMimeTypes();
    void openAddress(const QUrl& url);

    const PreferencesSeams& _seams;
    MimeTypeRows _mimeTypes;
    bool _sortAscending = false;
    bool _reloading = false;

    QPushButton* _btnInstallExt;
    QTableWidget* _tblMimeTypes;
    QLineEdit* _fldMime;
    QLineEdit* _fldDescript;
    QLineEdit* _fldExten;
    QPushButton* _btnAddMimeType;
    QPushButton* _btnRemoveMimeType;
    QPushButton* _btnRestoreDefaults;
    KavoKeychainController* _accountsContr = nullptr;
    KavoHelpButton* _btnHelp;
};
