/*
 * Manages the credentials attached to a new or edited download: a check box, a table of stored
 * logins and a picker window. The lookups, the saved defaults, an existing task and the picker all
 * feed one StoredCredentials object, and the table is reloaded after its contents change. At
 * hand-off, addKeys, editKeys and defaultsKeys turn that object into functions that write into a
 * parameter dictionary. initPassManager has to run before the picker can open or saved defaults
 * can be found.
 */
#include "UI/Intake/NewTaskCredentialBox.h"

#include "App/Seams/CredentialSide.h"
#include "Model/Records/RVUrl.h"
#include "Model/Store/KavoCooker.h"
#include "Model/Tags/KavoTagger.h"
#include "UI/Controls/Localized.h"
#include "UI/Intake/CredentialTableModel.h"
#include "UI/Intake/KavoKeychain.h"
#include "UI/Intake/KavoPassMngrWindow.h"
#include "UI/Intake/StoredCredentials.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>

NewTaskCredentialBox::NewTaskCredentialBox(Seams seams, KavoCustomWindow& window, QObject* parent)
    : QObject(parent),
      _seams(std::move(seams)),
      _window(window),
      _cookieFromStorage(std::make_unique<StoredCredentials>()),
      _chkAutorize(new QCheckBox(Localized::text("btnNewTaskAuthorization"))),
      _btnSelCookie(new QPushButton(Localized::text("btnSelectCookie"))),
      _tblAuthList(new QTableView),
      _authModel(new CredentialTableModel(*_cookieFromStorage, this))
{
    // clicked is emitted for the user's clicks and not for setChecked, so code that ticks the box
    // and wants listeners to know must emit boxChanged itself, as setAvailableAuth does.
    connect(_chkAutorize, &QCheckBox::clicked, this, &NewTaskCredentialBox::boxChanged);
    connect(_btnSelCookie, &QPushButton::clicked, this, &NewTaskCredentialBox::selectCookieAction);
    _tblAuthList->setModel(_authModel);
    _tblAuthList->setFixedHeight(72);
    _tblAuthList->verticalHeader()->hide();
    _tblAuthList->horizontalHeader()->hide();
    _tblAuthList->verticalHeader()->setDefaultSectionSize(22);
    _tblAuthList->horizontalHeader()->setStretchLastSection(true);
    _tblAuthList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With this policy Qt builds the context menu from the table's own actions, so adding
    // removeAuth to the table is enough to show it.
    _tblAuthList->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* removeAuth = new QAction(Localized::text("menuNewTaskRemoveAuth"), _tblAuthList);
    connect(removeAuth, &QAction::triggered, this, [this] {
        // An empty table has no current index, and then the command does nothing.
        if (_tblAuthList->currentIndex().isValid())
            removeAuthAction(_tblAuthList->currentIndex().row());
    });
    _tblAuthList->addAction(removeAuth);
}

// The picker is a window of its own, pointing into this box's keychain and store: it goes with the box.
NewTaskCredentialBox::~NewTaskCredentialBox()
{
    // The window has no parent to delete it. This body runs before the members are destroyed, so
    // the keychain and the cooker are still there while the window goes.
    delete _passMngrWindow;
}

KavoPassMngrWindow* NewTaskCredentialBox::passMngrWindow() const
{
    return _passMngrWindow;
}

void NewTaskCredentialBox::initPassManager(KavoTagger* tagger)
{
    // Runs its course once: a later call changes nothing, even with another tagger. Without a
    // keyring neither keychain nor cooker is made, and the methods that need them fall back or
    // return.
    if (!_seams.keyring || _keychain)
        return;
    _keychain = std::make_unique<KavoKeychain>(*_seams.keyring);
    _cooker = std::make_unique<KavoCooker>();
    if (tagger)
        _cooker->setContext(tagger->managedObjectContext());
}

bool NewTaskCredentialBox::getUseAuthorization() const
{
    return _chkAutorize->isChecked();
}

void NewTaskCredentialBox::setUseAuthorization(bool use)
{
    _chkAutorize->setChecked(use);
}

void NewTaskCredentialBox::showControls(bool shown)
{
    _tblAuthList->setVisible(shown);
    _btnSelCookie->setVisible(shown);
}

void NewTaskCredentialBox::setAvailableAuth(const std::string& url)
{
    _chkAutorize->setChecked(false);
    bool found = false;
    if (_seams.credentials)
        found = _cookieFromStorage->takeAvailableFor(url, *_seams.credentials);
    else
        _cookieFromStorage->start();
    reloadAuthTable();
    _chkAutorize->setChecked(found);
    // Sent once, after both the table and the tick have their final state, since setChecked alone
    // would not announce the change.
    emit boxChanged();
}

void NewTaskCredentialBox::takeDefaults(const Platform::Dictionary& saved)
{
    // If initPassManager made no keychain or cooker, the store is not asked at all, nothing counts
    // as found and the box ends up unticked.
    const bool found = _cooker && _keychain && _cookieFromStorage->takeDefaults(saved, *_cooker, *_keychain);
    _chkAutorize->setChecked(found);
    reloadAuthTable();
}

void NewTaskCredentialBox::takeTask(const RVUrl& task)
{
    _chkAutorize->setChecked(false);
    _cookieFromStorage->start();
    // With a cooker, the tick depends on whether the task's credentials could be taken into the
    // store. Without one they cannot be looked up, so a user name, password or cookie id on the
    // task is enough to tick the box, though no entry is taken from it.
    if (_cooker && _cookieFromStorage->takeTask(task, *_cooker))
        _chkAutorize->setChecked(true);
    else if (!_cooker && (task.userName() || task.userPassword() || task.uidCookie()))
        _chkAutorize->setChecked(true);
    reloadAuthTable();
}

void NewTaskCredentialBox::selectCookieAction()
{
    if (!_keychain)
        return;
    // The window is built on first use and kept. Its seams hold plain pointers into this box,
    // which is why the box deletes it.
    if (!_passMngrWindow) {
        KavoKeychainController::Seams seams;
        seams.keychain = _keychain.get();
        seams.capture = _seams.capture.get();
        seams.sendAddPassEvent = [this](int64_t manual, int64_t count, int64_t type) {
            emit sendAddPassEvent(manual, count, type);
        };
        _passMngrWindow = new KavoPassMngrWindow(std::move(seams));
        // Closing must only hide the window: selectCookieDidEnd reads the selection from its
        // controller, and the next opening uses the same window again.
        _passMngrWindow->setAttribute(Qt::WA_DeleteOnClose, false);
        KavoKeychainController* picker = _passMngrWindow->keyChainController();
        picker->setCooker(_cooker.get());
        picker->setCompleteAction([this](KavoKeychainController&) { selectCookieDidEnd(); });
    }
    _passMngrWindow->keyChainController()->setSelectMode(true);
    _passMngrWindow->keyChainController()->initForSelect();
    // Set at each opening because the picker's closeEvent resets its main window to null in select
    // mode.
    _passMngrWindow->setMainWnd(&_window);
    _window.setModalWnd(_passMngrWindow);
    _passMngrWindow->makeKeyAndOrderFront();
}

void NewTaskCredentialBox::selectCookieDidEnd()
{
    if (!_passMngrWindow)
        return;
    // The store may be absent at this point, for example after dropCredentials, so it is started
    // before the picked login is added.
    if (!_cookieFromStorage->exists())
        _cookieFromStorage->start();
    _cookieFromStorage->takePicked(_passMngrWindow->keyChainController()->getSelectedCookie());
    reloadAuthTable();
}

void NewTaskCredentialBox::removeAuthAction(int row)
{
    // The table's row number goes to the store unchanged, so the model has to list entries in the
    // store's order. The tick is left as it is even if the last entry goes.
    _cookieFromStorage->removeRow(row);
    reloadAuthTable();
}

void NewTaskCredentialBox::startCredentials()
{
    _cookieFromStorage->start();
}

void NewTaskCredentialBox::dropCredentials()
{
    _cookieFromStorage->drop();
    reloadAuthTable();
}

void NewTaskCredentialBox::reloadAuthTable()
{
    _authModel->reload();
}

// Each takes a copy: the hand-off outlives the next opening's lookup.
std::function<void(Platform::Dictionary&)> NewTaskCredentialBox::addKeys() const
{
    // Without a store the answer is an empty std::function, as in the two methods below. Callers
    // must test it first, because calling an empty one throws std::bad_function_call.
    if (!_cookieFromStorage->exists())
        return {};
    const StoredCredentials credentials = *_cookieFromStorage;
    return [credentials](Platform::Dictionary& params) { credentials.addToAddParams(params); };
}

std::function<void(Platform::Dictionary&)> NewTaskCredentialBox::editKeys() const
{
    if (!_cookieFromStorage->exists())
        return {};
    const StoredCredentials credentials = *_cookieFromStorage;
    return [credentials](Platform::Dictionary& params) { credentials.addToEditParams(params); };
}

// The counterpart of takeDefaults: the returned function writes the credentials into the saved
// defaults that takeDefaults is later given to read.
std::function<void(Platform::Dictionary&)> NewTaskCredentialBox::defaultsKeys() const
{
    if (!_cookieFromStorage->exists())
        return {};
    const StoredCredentials credentials = *_cookieFromStorage;
    return [credentials](Platform::Dictionary& params) { credentials.addToDefaults(params); };
}
