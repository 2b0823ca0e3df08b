/*
 * Shows site passwords and web logins in one table and routes each change to the store it belongs
 * to, telling the two kinds apart by whether an entry has a "cookie" field. Table row n stands for
 * _accountsArray[n], and reloadData rebuilds both together, so a row number holds only until the
 * next reload. One sheet serves adding and editing: _sheetMode, and for an edit _host and _user,
 * are set before it opens, okBtnAction checks for a clash, and sheetDidEnd does the writing. The
 * cooker has to be set before initController or initForSelect, or the list loads without web
 * logins.
 */
#include "UI/Intake/KavoKeychainController.h"

#include "Model/Store/KavoCooker.h"
#include "UI/Controls/AlertPresenter.h"
#include "UI/Controls/Localized.h"
#include "UI/Intake/KavoKeychain.h"
#include "UI/Intake/KavoPassChoiseController.h"
#include "UI/Intake/WebLoginWindow.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QUrl>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

// The values index the table's columns and also the cells array in reloadData, so their order has
// to match the header labels and the column count of 3 set in the constructor.
enum Column { hostColumn, accountColumn, dateColumn };

QString text(const Platform::Dictionary& entry, const char* field)
{
    return QString::fromStdString(Platform::lookup(entry, field).toString());
}

bool isWebLogin(const Platform::Dictionary& entry)
{
    return entry.contains("cookie");
}

// A site password's server with the protocol family and port it serves where they are not the default; a web
// login's address as captured.
QString serverText(const Platform::Dictionary& entry)
{
    return isWebLogin(entry) ? text(entry, "srvr") : QString::fromStdString(KavoKeychain::shownServer(entry));
}

QString hostCell(const Platform::Dictionary& entry)
{
    const QString server = serverText(entry);
    const QString host = isWebLogin(entry) ? QUrl(server).host() : QString();
    return host.isEmpty() ? server : host;
}

QString dateCell(const Platform::Dictionary& entry)
{
    const Platform::Value& created = Platform::lookup(entry, "cdat");
    if (!created.isDate())
        return {};
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(created.toDate().time_since_epoch().count());
    const QLocale locale;
    return locale.toString(local.date(), QStringLiteral("d MMM yyyy")) + ' ' +
           locale.toString(local.time(), QLocale::ShortFormat);
}

AlertAnswer runWarning(const QString& message, const QString& info, const QStringList& buttons)
{
    AlertRequest request;
    request.style = AlertRequest::Style::Warning;
    request.messageText = message;
    request.informativeText = info;
    request.buttons = buttons;
    return AlertPresenter::shared().runModal(request);
}

QPushButton* button(const char* key)
{
    auto* made = new QPushButton(Localized::text(key));
    // Qt makes push buttons inside a dialog auto-default, so Return could press whichever has the
    // focus. With this off, Return in the edit sheet goes to OK, which makeEditSheet marks as the
    // default.
    made->setAutoDefault(false);
    return made;
}

} // namespace

KavoKeychainController::KavoKeychainController(Seams seams, QWidget* parent)
    : QWidget(parent),
      _seams(std::move(seams)),
      _lblCaption(new QLabel(Localized::text("prefLblPassList"))),
      _lblKeyringNotice(new QLabel(Localized::text("msgKeyringUnreachable"))),
      _pwdTable(new QTableWidget(0, 3)),
      _addBtn(button("AddButton")),
      _editBtn(button("menuEdit")),
      _delBtn(button("mRemove")),
      _btnDone(button("SelectButton")),
      _btnCancel(button("CancelButton"))
{
    _pwdTable->setHorizontalHeaderLabels({Localized::text("prefLblHeaderHost"),
                                          Localized::text("prefLblHeaderUserName"),
                                          Localized::text("prefLblHeaderCreationDate")});
    _pwdTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _pwdTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // At most one row can be selected, which lets chosenRow take the first range's top row as the
    // whole selection.
    _pwdTable->setSelectionMode(QAbstractItemView::SingleSelection);
    _pwdTable->verticalHeader()->hide();
    _pwdTable->horizontalHeader()->setStretchLastSection(true);
    _pwdTable->horizontalHeader()->setSectionResizeMode(hostColumn, QHeaderView::Stretch);
    _pwdTable->setShowGrid(false);
    _pwdTable->setWordWrap(false);
    _pwdTable->horizontalHeader()->setSectionResizeMode(accountColumn, QHeaderView::ResizeToContents);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(_addBtn);
    buttons->addWidget(_editBtn);
    buttons->addWidget(_delBtn);
    buttons->addStretch();
    buttons->addWidget(_btnCancel);
    buttons->addWidget(_btnDone);
    auto* column = new QVBoxLayout(this);
    column->addWidget(_lblCaption);
    _lblKeyringNotice->setWordWrap(true);
    _lblKeyringNotice->hide();
    column->addWidget(_lblKeyringNotice);
    column->addWidget(_pwdTable, 1);
    column->addLayout(buttons);

    _editAccountWindow = makeEditSheet();

    connect(_addBtn, &QPushButton::clicked, this, [this] { addBtnAction(); });
    // The button has no row of its own: -1 makes chosenRow fall back to the selection, while a
    // double click passes the row it hit.
    connect(_editBtn, &QPushButton::clicked, this, [this] { editAccount(-1); });
    connect(_delBtn, &QPushButton::clicked, this, [this] { delBtnAction(); });
    connect(_btnDone, &QPushButton::clicked, this, [this] { btnDoneAction(); });
    connect(_btnCancel, &QPushButton::clicked, this, [this] {
        if (QWidget* hosting = window(); hosting != this)
            hosting->close();
    });
    connect(_pwdTable, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { editAccount(row); });
    connect(_pwdTable, &QTableWidget::itemSelectionChanged, this, [this] { tableViewSelectionDidChange(); });
}

KavoKeychainController::~KavoKeychainController() = default;

// Made once by the constructor and reused for each add and edit, so whoever opens it has to set
// all three fields first. okBtnAction ends it with 1, Cancel and Escape with 0, and both codes
// reach sheetDidEnd through finished.
QDialog* KavoKeychainController::makeEditSheet()
{
    auto* sheet = new QDialog(this, Qt::Sheet);
    sheet->setWindowModality(Qt::WindowModal);
    _txtHost = new QLineEdit;
    _txtUserName = new QLineEdit;
    _txtPass = new QLineEdit;
    _txtPass->setEchoMode(QLineEdit::Password);
    _okBtn = button("OKButton");
    _okBtn->setDefault(true);
    _okBtn->setEnabled(false);
    _cancelBtn = button("CancelButton");
    auto* form = new QFormLayout;
    form->addRow(new QLabel(Localized::text("prefLblHost")), _txtHost);
    form->addRow(new QLabel(Localized::text("prefLblUserName")), _txtUserName);
    form->addRow(new QLabel(Localized::text("prefLblPassword")), _txtPass);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(_cancelBtn);
    buttons->addWidget(_okBtn);
    auto* column = new QVBoxLayout(sheet);
    column->addLayout(form);
    column->addLayout(buttons);
    sheet->setMinimumWidth(360);
    for (QLineEdit* field : {_txtHost, _txtUserName, _txtPass})
        connect(field, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
    connect(_okBtn, &QPushButton::clicked, this, [this] { okBtnAction(); });
    connect(_cancelBtn, &QPushButton::clicked, sheet, [sheet] { sheet->done(0); });
    connect(sheet, &QDialog::finished, this, [this](int code) { sheetDidEnd(code); });
    return sheet;
}

void KavoKeychainController::initController()
{
    _editBtn->setEnabled(false);
    _delBtn->setEnabled(false);
    _btnDone->setVisible(false);
    _btnCancel->setVisible(_selectMode);
    reloadData();
}

// The order matters: initController reads _selectMode to show Cancel, and it hides Select, so
// Select can be shown only after it. Select then stays disabled until a row is selected.
void KavoKeychainController::initForSelect()
{
    _selectMode = true;
    initController();
    _pwdTable->clearSelection();
    _btnDone->setVisible(true);
    _btnDone->setEnabled(false);
}

void KavoKeychainController::reloadData()
{
    // An empty list would read as "no passwords": a keyring that did not answer is said instead.
    KavoKeychain::Error error;
    _accountsArray = _seams.keychain->allAccounts(&error);
    _lblKeyringNotice->setVisible(error.code != 0);
    if (_cooker)
        for (Platform::Dictionary& entry : _cooker->allCookiesDictionary())
            _accountsArray.push_back(std::move(entry));
    // Stable, so entries of equal date keep the order they were added in, site passwords before
    // web logins. With site passwords A on day 3 and B on day 1 and a web login C on day 3, the
    // rows become B, A, C.
    std::stable_sort(_accountsArray.begin(), _accountsArray.end(), [](const auto& a, const auto& b) {
        return Platform::lookup(a, "cdat").toDate() < Platform::lookup(b, "cdat").toDate();
    });
    // Sorting can put another login on the same row number, so a selection is not carried over to
    // the new rows.
    _pwdTable->clearSelection();
    _pwdTable->setRowCount(int(_accountsArray.size()));
    for (int row = 0; row < int(_accountsArray.size()); ++row) {
        const Platform::Dictionary& entry = _accountsArray[size_t(row)];
        const QString account = isWebLogin(entry) ? Localized::text("strWebSitePass") : text(entry, "acct");
        const QString cells[] = {hostCell(entry), account, dateCell(entry)};
        for (int column = hostColumn; column <= dateColumn; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            _pwdTable->setItem(row, column, item);
        }
    }
    _addBtn->setEnabled(true);
    // Called directly because itemSelectionChanged does not fire when nothing was selected before,
    // and the row buttons must still match the new list.
    tableViewSelectionDidChange();
}

// A row of 0 or more wins over the selection; a negative one asks for the selected row. With row 2
// selected, 5 gives 5 and -1 gives 2; with none selected, -1 gives -1. Callers check the result
// against the size of _accountsArray.
int KavoKeychainController::chosenRow(int clickedRow) const
{
    if (clickedRow >= 0)
        return clickedRow;
    const QList<QTableWidgetSelectionRange> ranges = _pwdTable->selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.front().topRow();
}

std::optional<Platform::Dictionary> KavoKeychainController::getSelectedCookie() const
{
    const int row = chosenRow(-1);
    if (row < 0 || row >= int(_accountsArray.size()))
        return std::nullopt;
    // A copy, so the password read from the keyring goes to the caller and is not put into
    // _accountsArray.
    Platform::Dictionary entry = _accountsArray[size_t(row)];
    if (!isWebLogin(entry))
        if (std::optional<std::string> password = _seams.keychain->passwordForService(
                Platform::lookup(entry, "srvr").toString(), Platform::lookup(entry, "acct").toString()))
            entry["pass"] = *password;
    return entry;
}

void KavoKeychainController::tableViewSelectionDidChange()
{
    const bool selected = !_pwdTable->selectedRanges().isEmpty();
    _delBtn->setEnabled(selected);
    _editBtn->setEnabled(selected);
    _btnDone->setEnabled(selected);
}

// OK needs a server, a user name and a password; editAccount overrides this once, when it opens
// the sheet.
void KavoKeychainController::controlTextDidChange()
{
    _okBtn->setEnabled(!_txtPass->text().isEmpty() && !_txtHost->text().isEmpty() && !_txtUserName->text().isEmpty());
}

// ---- Adding ----

void KavoKeychainController::addBtnAction()
{
    // _choiseContr stays set until choiceDidEnd has run, so a second click is ignored while the
    // choice sheet is open or its result is still queued.
    if (_choiseContr)
        return;
    _choiseContr = new KavoPassChoiseController(window());
    connect(_choiseContr, &QDialog::finished, this, [this](int code) {
        // The sheet is gone before the chosen flow opens its own.
        QMetaObject::invokeMethod(
            this, [this, code] { choiceDidEnd(code); }, Qt::QueuedConnection);
    });
    _choiseContr->open();
}

void KavoKeychainController::choiceDidEnd(int code)
{
    // Deletion is deferred to the event loop, and the pointer is cleared by hand so that Add works
    // again at once. A cancelled choice ends here with nothing opened.
    if (_choiseContr)
        _choiseContr->deleteLater();
    _choiseContr = nullptr;
    if (code == KavoPassChoiseController::sitePassword)
        addAccount();
    else if (code == KavoPassChoiseController::webLogin)
        addWebAction();
}

void KavoKeychainController::addAccount()
{
    _sheetMode = SheetMode::add;
    _txtHost->clear();
    _txtUserName->clear();
    _txtPass->clear();
    _okBtn->setEnabled(false);
    _editAccountWindow->open();
    _txtHost->setFocus();
}

void KavoKeychainController::addWebAction()
{
    if (!_cooker)
        return;
    const std::optional<CapturedLogin> login = _seams.capture->run(window(), std::nullopt);
    if (!login)
        return;
    // A capture that ended without a result is left silently above, but one that came back without
    // cookies is told to the user and adds no record.
    if (login->cookie.empty())
        return tellFailure("msgNothingCaptured", "infoNothingCaptured");
    KavoCookie::Ptr record = _cooker->addCookieValue(login->cookie, login->url);
    if (login->expiresDate)
        record->setExpdat(*login->expiresDate);
    if (!_cooker->save())
        tellFailure("msgPasswordNotSaved", "infoPasswordNotSaved");
    reloadData();
    quenloSendAddPassEvent(1, 1);
}

// True means the user has already been told, so the caller only has to keep the sheet open.
// hasAccount takes the server first, the reverse of this method's parameters.
bool KavoKeychainController::checkForExistUserName(const QString& user, const QString& host)
{
    if (!_seams.keychain->hasAccount(host.toStdString(), user.toStdString()))
        return false;
    runWarning(Localized::text("msgPasswordExist"), Localized::text("infoPasswordExist"),
               {Localized::text("OKButton")});
    return true;
}

void KavoKeychainController::okBtnAction()
{
    // The server is checked in lower case, "Example.COM" as "example.com", and sheetDidEnd lowers
    // it the same way before writing; the user name keeps its case in both places.
    const QString server = _txtHost->text().toLower();
    const QString user = _txtUserName->text();
    // An edit that keeps its server and user name cannot collide with itself.
    const bool unchanged =
        _sheetMode == SheetMode::edit && KavoKeychain::serverOf(server.toStdString()) == _host && user == _user;
    if (!unchanged && checkForExistUserName(user, server))
        return;
    _editAccountWindow->done(1);
}

void KavoKeychainController::sheetDidEnd(int code)
{
    if (code == 1) {
        const std::string password = _txtPass->text().toStdString();
        const std::string server = _txtHost->text().toLower().toStdString();
        const std::string user = _txtUserName->text().toStdString();
        // An edit passes the old server and user name, kept by editAccount, along with the new
        // ones, since the fields may no longer hold the pair under which the login is stored.
        if (_sheetMode == SheetMode::add) {
            if (_seams.keychain->setPassword(password, server, user))
                quenloSendAddPassEvent(1, 0);
            else
                tellSaveFailure();
        } else if (!_seams.keychain->updatePassword(password, _host, _user.toStdString(), server, user)) {
            tellSaveFailure();
        }
    }
    // The sheet object lives on after closing, so the password is removed from its field whether
    // the user saved or cancelled.
    _txtPass->clear();
    reloadData();
}

void KavoKeychainController::quenloSendAddPassEvent(int64_t manual, int64_t type)
{
    if (!_seams.sendAddPassEvent)
        return;
    // Counted after the new login was added, so it is included: 3 site passwords and 2 web logins
    // are sent as 5.
    int64_t count = int64_t(_seams.keychain->allAccounts().size());
    if (_cooker)
        count += int64_t(_cooker->allCookies().size());
    _seams.sendAddPassEvent(manual, count, type);
}

// Site passwords live in the keyring alone (every download looks its login up there), so a keyring that cannot
// be reached keeps none: the user is told that, not only that saving failed.
void KavoKeychainController::tellSaveFailure()
{
    // The accounts are read only for the error they report, which tells an unreachable keyring
    // from a save that failed for another reason.
    KavoKeychain::Error reach;
    _seams.keychain->allAccounts(&reach);
    if (reach.code != 0)
        tellFailure("msgKeyringUnreachable", "infoKeyringUnreachable");
    else
        tellFailure("msgPasswordNotSaved", "infoPasswordNotSaved");
}

void KavoKeychainController::tellFailure(const char* messageKey, const char* infoKey)
{
    runWarning(Localized::text(messageKey), Localized::text(infoKey), {Localized::text("OKButton")});
}

// ---- Changing ----

void KavoKeychainController::editAccount(int clickedRow)
{
    const int row = chosenRow(clickedRow);
    if (row < 0 || row >= int(_accountsArray.size()))
        return;
    const Platform::Dictionary& entry = _accountsArray[size_t(row)];
    if (isWebLogin(entry))
        return editWebLogin(entry);
    _sheetMode = SheetMode::edit;
    // Kept as stored, since it is the key for reading the password now and for updatePassword
    // later; the field shows serverText, which may add a protocol family and port.
    _host = Platform::lookup(entry, "srvr").toString();
    _user = text(entry, "acct");
    _txtHost->setText(serverText(entry));
    _txtUserName->setText(_user);
    const std::optional<std::string> password = _seams.keychain->passwordForService(_host, _user.toStdString());
    _txtPass->setText(QString::fromStdString(password.value_or("")));
    // Comes after the texts: with no password in the keyring the field is empty, and
    // controlTextDidChange would have left OK disabled.
    _okBtn->setEnabled(true);
    _editAccountWindow->open();
}

void KavoKeychainController::editWebLogin(const Platform::Dictionary& entry)
{
    // Copied: the list reloads before the capture ends.
    const Platform::Dictionary chosen = entry;
    KavoCookie::Ptr record = _cooker ? _cooker->getCookieByUid(Platform::lookup(chosen, "uid").toString()) : nullptr;
    const std::optional<CapturedLogin> login =
        _seams.capture->run(window(), record ? std::optional(chosen) : std::nullopt);
    if (!login)
        return;
    if (!record)
        return reloadData();
    // A missing result and an empty cookie both return before any setter is called, so a capture
    // that fails leaves the stored login as it was.
    if (login->cookie.empty())
        return tellFailure("msgNothingCaptured", "infoNothingCaptured");
    if (record->srvr() != login->url)
        record->setSrvr(login->url);
    record->setCookieValue(login->cookie);
    // Passed even when the capture has no expiry, unlike in addWebAction, because this record may
    // already carry one from before.
    record->setExpdat(login->expiresDate);
    if (!_cooker->save())
        tellFailure("msgPasswordNotSaved", "infoPasswordNotSaved");
    reloadData();
}

// ---- Removing, picking, cancelling ----

void KavoKeychainController::delBtnAction()
{
    const int row = chosenRow(-1);
    if (row < 0 || row >= int(_accountsArray.size()))
        return;
    // A copy, so what is removed is the entry named in the warning, even if the list reloads while
    // the warning is open.
    const Platform::Dictionary entry = _accountsArray[size_t(row)];
    const AlertAnswer answer = runWarning(Localized::textWithArguments("messAlertDeletePass", {serverText(entry)}),
                                          Localized::text("infoAlertDeletePass"),
                                          {Localized::text("OKButton"), Localized::text("CancelButton")});
    // Cancel is the second button in the list above, so the two have to change together.
    if (answer.response == AlertAnswer::secondButton)
        return;
    // Web entries enter the list only from _cooker. A keyring entry is removed by its stored
    // "srvr", not by the text shown, which may also carry a protocol family and port.
    if (isWebLogin(entry))
        _cooker->removeCookieWithUid(Platform::lookup(entry, "uid").toString());
    else
        _seams.keychain->deletePassword(text(entry, "srvr").toStdString(), text(entry, "acct").toStdString());
    reloadData();
}

// Closing comes first, so the action runs with the picker already gone from the screen. It
// receives this controller and can read the choice from getSelectedCookie, so the widget has to
// survive the close.
void KavoKeychainController::btnDoneAction()
{
    if (QWidget* hosting = window(); hosting != this)
        hosting->close();
    if (_completeAction)
        _completeAction(*this);
}

void KavoKeychainController::cancel()
{
    if (_choiseContr && _choiseContr->isVisible()) {
        _pwdTable->setFocus();
        // Ending the sheet this way goes through finished, so choiceDidEnd still does the cleanup.
        _choiseContr->done(KavoPassChoiseController::cancelled);
        return;
    }
    // Code 0 makes sheetDidEnd skip the writing.
    if (_editAccountWindow->isVisible())
        return _editAccountWindow->done(0);
    if (QWidget* hosting = window(); hosting != this)
        hosting->close();
}
