/*
 * Keeps the address field, the rename field and the read-only name line in step, with
 * NewTaskAddress supplying the rules. Two pieces of state drive it: the pair of given and shown
 * URL, and the flag saying that the rename field holds a proposal. Typing reaches the private
 * handlers through textEdited, which Qt emits for user edits and not for setText, so the setters
 * here can fill the rename field without being taken for the user.
 */
#include "UI/Intake/NewTaskAddressFields.h"

#include "Platform/Debouncer.h"
#include "UI/Controls/KavoTextViewController.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/TextFields.h"
#include "UI/Intake/NewTaskAddress.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

namespace {

constexpr auto renameDelay = std::chrono::milliseconds(500);

} // namespace

NewTaskAddressFields::NewTaskAddressFields(QWidget* urlParent, QObject* parent)
    : QObject(parent),
      _urlController(new KavoTextViewController(urlParent)),
      _rename(new QLineEdit),
      _lblRename(new QLabel(Localized::text("lblNewTaskRename"))),
      _name(new QLineEdit),
      _renameDebouncer(std::make_unique<Platform::Debouncer>())
{
    // The address field's controller goes with the fields; its view goes with the window it sits in.
    _urlController->setParent(this);
    connect(_urlController, &KavoTextViewController::ended, this, &NewTaskAddressFields::ended);
    connect(_urlController->textField(), &QLineEdit::textEdited, this, &NewTaskAddressFields::addressDidChange);
    // Qt calls slots in the order they were connected, so the proposal flag is already cleared
    // when typed reaches its listeners.
    connect(_rename, &QLineEdit::textEdited, this, &NewTaskAddressFields::textDidChange);
    connect(_rename, &QLineEdit::textEdited, this, &NewTaskAddressFields::typed);
    _name->setReadOnly(true);
    _name->setFrame(false);
    _name->setStyleSheet(QStringLiteral("background: transparent"));
}

NewTaskAddressFields::~NewTaskAddressFields() = default;

std::string NewTaskAddressFields::getUrl() const
{
    const QString text = _urlController->getText();
    return NewTaskAddress::getUrl(text == _shownUrl ? _givenUrl : text.toStdString());
}

std::string NewTaskAddressFields::getFileNameFromUrl() const
{
    return NewTaskAddress::getFileNameFromUrl(getUrl());
}

std::optional<std::string> NewTaskAddressFields::getRename(bool editing, const std::string& editedFileName) const
{
    NewTaskAddress::RenameInput input;
    input.entered = _rename->text().toStdString();
    input.editing = editing;
    input.editedFileName = editedFileName;
    input.proposedFileName = getFileNameFromUrl();
    return NewTaskAddress::getRename(input);
}

void NewTaskAddressFields::setURL(const std::string& url)
{
    _givenUrl = url;
    _shownUrl = NewTaskAddress::readable(url);
    _urlController->setText(_shownUrl);
}

void NewTaskAddressFields::proposeRename()
{
    _rename->setText(QString::fromStdString(getFileNameFromUrl()));
    _renameProposed = true;
}

void NewTaskAddressFields::showProposedName()
{
    const std::string url = getUrl();
    // A rename field that yields no name, such as an empty one or "..", falls back to the
    // address's file name, so the line shows a name whenever there is an address.
    _name->setText(url.empty() ? QString()
                               : QString::fromStdString(getRename(false, {}).value_or(getFileNameFromUrl())));
}

void NewTaskAddressFields::setFileName(const std::string& name)
{
    _rename->setText(QString::fromStdString(name));
    _name->setText(QString::fromStdString(name));
    // With the flag off, addressDidChange leaves this name alone.
    _renameProposed = false;
}

void NewTaskAddressFields::setRenameEnabled(bool enabled)
{
    _rename->setEnabled(enabled);
    // Reads the state back from the field, because a widget inside a disabled parent stays
    // disabled whatever was asked for.
    _lblRename->setEnabled(_rename->isEnabled());
}

void NewTaskAddressFields::clear()
{
    // A comparison still pending would otherwise run later against the emptied fields. The mark
    // for a name of the user's own is not touched here; resetRenameFileNameChanged clears it.
    _renameDebouncer->cancel();
    _givenUrl.clear();
    _shownUrl.clear();
    _urlController->setText({});
    _rename->clear();
    _name->clear();
    _renameProposed = false;
}

// Else a replaced address would be saved under the name proposed for the one before it.
void NewTaskAddressFields::addressDidChange()
{
    // The empty address is tested separately because getFileNameFromUrl answers "index.html" for
    // it, which would appear as a proposal.
    if (_renameProposed)
        _rename->setText(getUrl().empty() ? QString() : QString::fromStdString(getFileNameFromUrl()));
    emit addressTyped();
    emit typed();
}

void NewTaskAddressFields::textDidChange()
{
    // The name stops following the address at the first keystroke; only the comparison with the
    // proposal waits for the delay.
    _renameProposed = false;
    _renameDebouncer->arm(renameDelay, [this] { renameControlChanged(); });
}

void NewTaskAddressFields::renameControlChanged()
{
    const std::string entered = _rename->text().toStdString();
    const std::string proposed = getFileNameFromUrl();
    // Computed afresh each time, so the mark can go back to false. With "a.zip" proposed, typing
    // "b.zip" sets it, and typing "a.zip" again or emptying the field clears it.
    _isRenameFileNameChanged = !entered.empty() && !proposed.empty() && entered != proposed;
}
