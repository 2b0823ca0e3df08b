#pragma once
// One list of every stored login, site passwords from the keyring and web logins from the cookie store, oldest
// first, with sheets to add, change and remove them. The same widget serves the password manager's window, the
// new-download dialog's picker (select mode) and the preferences pane. A failed change is told to the user and
// stores nothing in place of what was there. Main thread only.

#include "Platform/Value.h"
#include "UI/Intake/KavoPassChoiseController.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class KavoCooker;
class KavoKeychain;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class WebLoginWindow;

class KavoKeychainController : public QWidget {
    Q_OBJECT
public:
    struct Seams {
        KavoKeychain* keychain = nullptr;
        WebLoginWindow* capture = nullptr;
        // The add-password usage event: (manual, count, type), type 0 a site password, 1 a web login.
        std::function<void(int64_t manual, int64_t count, int64_t type)> sendAddPassEvent;
    };

    // The keychain and the capture must outlive the widget.
    explicit KavoKeychainController(Seams seams, QWidget* parent = nullptr);
    ~KavoKeychainController() override;

    KavoCooker* cooker() const { return _cooker; }
    // Not owned.
    void setCooker(KavoCooker* cooker) { _cooker = cooker; }
    bool selectMode() const { return _selectMode; }
    void setSelectMode(bool selectMode) { _selectMode = selectMode; }
    // What Select performs, with this controller.
    void setCompleteAction(std::function<void(KavoKeychainController&)> action) { _completeAction = std::move(action); }

    // Once a cooker is set: Edit and Remove disabled, Select hidden, the list loaded.
    void initController();
    // As a picker: nothing selected, Select shown and disabled.
    void initForSelect();
    void reloadData();
    // The chosen row's entry; an account entry gets its "pass" when the keyring holds one. None without a row.
    std::optional<Platform::Dictionary> getSelectedCookie() const;

    // Closes the open sheet, the choice sheet first; without one, closes the hosting window.
    void cancel();

    const std::vector<Platform::Dictionary>& accountsArray() const { return _accountsArray; }
    QTableWidget* pwdTable() const { return _pwdTable; }
    QLabel* keyringNotice() const { return _lblKeyringNotice; }
    QPushButton* addBtn() const { return _addBtn; }
    QPushButton* editBtn() const { return _editBtn; }
    QPushButton* delBtn() const { return _delBtn; }
    QPushButton* btnDone() const { return _btnDone; }
    QPushButton* btnCancel() const { return _btnCancel; }
    QDialog* editAccountWindow() const { return _editAccountWindow; }
    QLineEdit* txtHost() const { return _txtHost; }
    QLineEdit* txtUserName() const { return _txtUserName; }
    QLineEdit* txtPass() const { return _txtPass; }
    QPushButton* okBtn() const { return _okBtn; }
    QPushButton* cancelBtn() const { return _cancelBtn; }
    // The open choice sheet, null when none.
    KavoPassChoiseController* choiseContr() const { return _choiseContr; }

private:
    enum class SheetMode { add, edit };

    QDialog* makeEditSheet();
    void addBtnAction();
    void choiceDidEnd(int code);
    void addAccount();
    void addWebAction();
    void editAccount(int clickedRow);
    void editWebLogin(const Platform::Dictionary& entry);
    void delBtnAction();
    void okBtnAction();
    void sheetDidEnd(int code);
    void btnDoneAction();
    void controlTextDidChange();
    void tableViewSelectionDidChange();
    int chosenRow(int clickedRow) const;
    bool checkForExistUserName(const QString& user, const QString& host);
    void tellFailure(const char* messageKey, const char* infoKey);
    void tellSaveFailure();
    void quenloSendAddPassEvent(int64_t manual, int64_t type);

    Seams _seams;
    KavoCooker* _cooker = nullptr;
    bool _selectMode = false;
    std::function<void(KavoKeychainController&)> _completeAction;
    std::vector<Platform::Dictionary> _accountsArray;
    // The login being changed: its server as the keyring keeps it.
    std::string _host;
    QString _user;
    SheetMode _sheetMode = SheetMode::add;
    QPointer<KavoPassChoiseController> _choiseContr;

    QLabel* _lblCaption;
    QLabel* _lblKeyringNotice;
    QTableWidget* _pwdTable;
    QPushButton* _addBtn;
    QPushButton* _editBtn;
    QPushButton* _delBtn;
    QPushButton* _btnDone;
    QPushButton* _btnCancel;
    QDialog* _editAccountWindow = nullptr;
    QLineEdit* _txtHost = nullptr;
    QLineEdit* _txtUserName = nullptr;
    QLineEdit* _txtPass = nullptr;
    QPushButton* _okBtn = nullptr;
    QPushButton* _cancelBtn = nullptr;
};
