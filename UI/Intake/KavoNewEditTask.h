#pragma once
// The one new-download dialog: made at launch, reused for every new download, list of links and edit. It
// collects the address, name, folder, tags, connections, start type, description, referrer and stored
// credentials, and hands the result on as a dictionary by its signals; it never changes a task itself.
// The address and name, the options, the folder, the tags, the stored credentials, the heights and the fillings
// are parts it owns and wires once; it places their controls and keeps the window and the hand-off. Main thread
// only.

#include "App/Seams/NewTaskDialogSide.h"
#include "UI/Controls/KavoCustomWindow.h"
#include "UI/Intake/NewTaskAddressFields.h"
#include "UI/Intake/NewTaskCredentialBox.h"
#include "UI/Intake/NewTaskFilling.h"
#include "UI/Intake/NewTaskFolderChoice.h"
#include "UI/Intake/NewTaskHandOff.h"
#include "UI/Intake/NewTaskLayout.h"
#include "UI/Intake/NewTaskOptionsFields.h"
#include "UI/Intake/NewTaskTagField.h"
#include "UI/Intake/WebLoginWindow.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Platform {
class SecretStore;
} // namespace Platform
class CredentialSide;
class KavoPassMngrWindow;
class KavoTextViewController;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class RVButtonTextField;
class RVTokenField;

class KavoNewEditTask : public KavoCustomWindow, public NewTaskDialogSide {
    Q_OBJECT
public:
    struct Seams {
        std::shared_ptr<Platform::SecretStore> keyring;
        // The stored logins and cookies an address offers.
        std::shared_ptr<CredentialSide> credentials;
        // The main window the dialog is modal to; null before launch made it.
        std::function<KavoCustomWindow*()> mainWindow;
        // The picker's web-login capture.
        std::shared_ptr<WebLoginWindow> capture = std::make_shared<NoWebLoginWindow>();
    };

    explicit KavoNewEditTask(Seams seams);
    ~KavoNewEditTask() override;

    // ---- The controller's side ----
    void setTagger(KavoTagger* tagger) override;
    void initPassManager() override;
    void initUIElements() override;
    bool isOpenNewTaskWindow() const override { return _isOpenNewTaskWindow; }
    void editTask(const RVTask::Ptr& task) override;
    std::string getUrl() const override;
    void bringNewTaskWindowToFront() override;
    void initParameters() override { _filling->initParameters(); }
    void setCaption() override { _filling->setCaption(); }
    void setCaller(const std::string& sender) override { _filling->setCaller(sender); }
    void setTaskType(int type) override { _filling->setTaskType(type); }
    void setIsEdit(bool edit) override { _filling->setIsEdit(edit); }
    bool isEdit() const override { return _filling->isEdit(); }
    void setURL(const std::string& url) override { _filling->setURL(url); }
    void setReferrer(const std::string& referrer) override { _filling->setReferrer(referrer); }
    void setDictParam(const Platform::Dictionary& params) override { _filling->setDictParam(params); }
    void initWithDictionaryParams(const Platform::Dictionary& params) override
    {
        _filling->initWithDictionaryParams(params);
    }
    void initWithListUrls(const std::vector<std::string>& urls) override { _filling->initWithListUrls(urls); }
    void showNewTaskWindow(const std::string& titleKey) override;
    void resetTags() override;
    void reloadTags() override;

    // ---- Actions ----
    void done();
    void cancel();
    void makeDefaultAction();
    void selectCookieAction();
    void authChecked();
    void addFolderAction();

    // ---- Fields ----
    // On confirm: an alert and false for an address the dialog does not take; the entries stay.
    bool checkInputData();
    int getThreadCount() const { return _options->getThreadCount(); }
    int startType() const { return _options->startType(); }
    QStringList getTags() const;
    void setFocus();
    void showController();
    bool isRenameFileNameChanged() const { return _address->isRenameFileNameChanged(); }

    // ---- Controls, for the windows around it and tests ----
    KavoTextViewController* urlController() const { return _address->urlController(); }
    QLineEdit* refererField() const { return _options->refererField(); }
    QLineEdit* renameField() const { return _address->renameField(); }
    QLabel* renameLabel() const { return _address->renameLabel(); }
    QLineEdit* nameField() const { return _address->nameField(); }
    QLineEdit* descrField() const { return _options->descrField(); }
    QComboBox* threadsList() const { return _options->threadsList(); }
    QComboBox* startTypeList() const { return _options->startTypeList(); }
    QComboBox* folderList() const { return _folders->list(); }
    RVTokenField* tagsField() const { return _tags->field(); }
    QCheckBox* autorizeBox() const { return _credentials->autorizeBox(); }
    QTableView* authList() const { return _credentials->authList(); }
    QPushButton* selCookieButton() const { return _credentials->selCookieButton(); }
    QPushButton* doneButton() const { return _done; }
    QPushButton* cancelButton() const { return _cancel; }
    RVButtonTextField* defaultsLink() const { return _btnDefaults; }
    KavoPassMngrWindow* passMngrWindow() const;

signals:
    // The shown dialog closed (the controller's closeNewTaskWindow: releases the main window and shows it).
    void closeNewTaskWindow();
    // A login added in the picker: (manual, count, type).
    void sendAddPassEvent(int64_t manual, int64_t count, int64_t type);
    // OK for a new download: one link, or a list under "urls". The receiver may take the parameters: a list may
    // hold a hundred thousand links.
    void downloadConfirmed(Platform::Dictionary& params);
    // OK for an edit: the edited parameters with the task's "uid".
    void editConfirmed(const Platform::Dictionary& params);
    void editCancelled();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void addTaskComplete();
    void editTaskComplete();
    NewTaskHandOff::State handOffState() const;
    std::string tagFolderFor(bool editing) const;
    void closeWindow();

    Seams _seams;
    KavoTagger* _tagger = nullptr;

    QPushButton* _cancel = nullptr;
    QPushButton* _done = nullptr;
    RVButtonTextField* _btnDefaults = nullptr;

    NewTaskAddressFields* _address = nullptr;
    NewTaskOptionsFields* _options = nullptr;
    NewTaskFolderChoice* _folders = nullptr;
    NewTaskTagField* _tags = nullptr;
    NewTaskCredentialBox* _credentials = nullptr;
    NewTaskLayout* _layout = nullptr;
    NewTaskFilling* _filling = nullptr;

    bool _validateURL = false;
    bool _isOpenNewTaskWindow = false;
    bool _uiReady = false;
};
