// The stored credentials sent with a download: looked up by the address's host, picked in the password manager
// (a modal child while open), listed in the table.
#include "UI/Intake/KavoNewEditTask.h"

#include "App/Seams/CredentialSide.h"
#include "UI/Intake/CredentialTableModel.h"
#include "UI/Intake/KavoPassMngrWindow.h"
#include "UI/Intake/StoredCredentials.h"

#include <QtWidgets/QCheckBox>

// The box is cleared first and ticked again only by this lookup, so a tick left from an earlier
// address does not survive. Without a credential source the set is started over and found stays
// false.
void KavoNewEditTask::setAvailableAuth(const std::string& url)
{
    _chkAutorize->setChecked(false);
    bool found = false;
    if (_seams.credentials)
        found = _cookieFromStorage->takeAvailableFor(url, *_seams.credentials);
    else
        _cookieFromStorage->start();
    reloadAuthTable();
    _chkAutorize->setChecked(found);
    // Called directly because a check box whose state does not change signals nothing, as when it
    // was clear and nothing was found.
    authChecked();
}

void KavoNewEditTask::selectCookieAction()
{
    if (!_keychain)
        return;
    // Built on the first use and kept; later calls only put the same picker back into select mode.
    if (!_passMngrWindow) {
        KavoKeychainController::Seams seams;
        seams.keychain = _keychain.get();
        seams.capture = _seams.capture.get();
        seams.sendAddPassEvent = _seams.sendAddPassEvent;
        _passMngrWindow = new KavoPassMngrWindow(std::move(seams));
        // Closing must leave the window alive: the pointer is used again on the next opening, and
        // selectCookieDidEnd reads the selection from its controller.
        _passMngrWindow->setAttribute(Qt::WA_DeleteOnClose, false);
        KavoKeychainController* picker = _passMngrWindow->keyChainController();
        picker->setCooker(_cooker.get());
        picker->setCompleteAction([this](KavoKeychainController&) { selectCookieDidEnd(); });
    }
    _passMngrWindow->keyChainController()->setSelectMode(true);
    _passMngrWindow->keyChainController()->initForSelect();
    _passMngrWindow->setMainWnd(this);
    setModalWnd(_passMngrWindow);
    _passMngrWindow->makeKeyAndOrderFront();
}

void KavoNewEditTask::selectCookieDidEnd()
{
    if (!_passMngrWindow)
        return;
    // A set that already exists is not started over before the pick is taken.
    if (!_cookieFromStorage->exists())
        _cookieFromStorage->start();
    _cookieFromStorage->takePicked(_passMngrWindow->keyChainController()->getSelectedCookie());
    reloadAuthTable();
}

void KavoNewEditTask::removeAuthAction(int row)
{
    _cookieFromStorage->removeRow(row);
    reloadAuthTable();
}

void KavoNewEditTask::reloadAuthTable()
{
    _authModel->reload();
}
