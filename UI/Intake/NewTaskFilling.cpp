/*
 * Fills the new-download dialog's parts for each way it can open and holds what that opening
 * brought. initParameters lays down the saved defaults, and an address or a request's parameters
 * go on top; a list runs initParameters itself, while editTask reads the task instead of the
 * defaults. The edit flag and the list decide whether typing may still change the name and tags.
 * initParameters, clearFields and editTask each raise _opening, which is how a list's deferred tag
 * passes notice that they are out of date.
 */
#include "UI/Intake/NewTaskFilling.h"

#include "App/Log/RedactedParams.h"
#include "Model/Records/RVTag.h"
#include "Model/Records/RVUrl.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/KavoTextViewController.h"
#include "UI/Controls/KavoTitleBarView.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/UiLog.h"
#include "UI/Intake/NewTaskAddressFields.h"
#include "UI/Intake/NewTaskCredentialBox.h"
#include "UI/Intake/NewTaskDefaultsForm.h"
#include "UI/Intake/NewTaskFolderChoice.h"
#include "UI/Intake/NewTaskLayout.h"
#include "UI/Intake/NewTaskOptionsFields.h"
#include "UI/Intake/NewTaskTagField.h"

#include <QtCore/QTimer>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <algorithm>

namespace {

// Task states the address of which can no longer change: downloading, suspended, finished.
constexpr int stateDownloading = 2;
constexpr int stateSuspended = 6;
constexpr int stateFinished = 9;
// The addresses of a list whose tags are gathered in one pass.
constexpr size_t kListUrlsPerSlice = 2048;

QStringList qtNames(const std::vector<std::string>& names)
{
    QStringList list;
    for (const std::string& name : names)
        list << QString::fromStdString(name);
    return list;
}

} // namespace

NewTaskFilling::NewTaskFilling(Parts parts, QObject* parent) : QObject(parent), _parts(parts) {}

// ---- Every opening ----

void NewTaskFilling::initParameters()
{
    // Every opening starts without a request; one that has its own sets it after this. Else one site's cookies
    // and name choice would leave with the next site's address.
    ++_opening;
    _dicParam.reset();
    _parts.address.resetRenameFileNameChanged();
    _parts.layout.setNeedAnimation(false);
    _parts.credentials.startCredentials();
    NewTaskDefaultsForm::Controls controls;
    // setTags is not called when no tags are saved, so without this followAddress would fall back
    // on the tags of an earlier opening.
    _defaultTags.clear();
    controls.setTags = [this](const std::vector<std::string>& names) {
        _defaultTags = qtNames(names);
        _parts.tags.addTags(_defaultTags);
    };
    controls.setThreadsIndex = [this](int index) { _parts.options.setThreadsIndex(index); };
    controls.takeCredentials = [this](const Platform::Dictionary& saved) { _parts.credentials.takeDefaults(saved); };
    controls.setStartType = [this](int index) { _parts.options.setStartType(index); };
    controls.setFolder = [this](const std::string& path) { _parts.folders.selectSaved(path); };
    // A malformed entry does not stop the opening: the values applied before the bad one stay, and
    // the layout steps below still run.
    if (!NewTaskDefaultsForm::apply(Platform::UserDefaults::standardUserDefaults(), controls))
        qCWarning(kavoUi) << "the saved new-download defaults were malformed and are removed";
    _parts.layout.resizeFrame();
    switchTaskType();
}

// Reads _isEdit, so setIsEdit has to come first. Only the new-download branch reloads the tags;
// editTask does that itself.
void NewTaskFilling::setCaption()
{
    if (_isEdit) {
        _parts.titleBar.setTitleValue(Localized::text("menuTaskEdit"));
        _parts.done.setText(Localized::text("btnNewTaskApply"));
    } else {
        _parts.titleBar.setTitleValue(Localized::text("lblNewTaskCaption"));
        _parts.done.setText(Localized::text("OKButton"));
        _parts.tags.reloadTags();
    }
}

void NewTaskFilling::setIsEdit(bool edit)
{
    _isEdit = edit;
    _parts.address.setRenameEnabled(!edit);
}

void NewTaskFilling::clearFields()
{
    ++_opening;
    KavoTextViewController& url = *_parts.address.urlController();
    _parts.address.clear();
    _parts.options.clear();
    _parts.tags.resetTags();
    _parts.credentials.setUseAuthorization(false);
    setIsEdit(false);
    _caller.clear();
    _parts.folders.reset();
    url.setCapt(Localized::text("placeHolderNewTask"));
    // A list disables the address field and an edit may make it read-only; both are undone here
    // for the next opening.
    url.setEnabled(true);
    url.setEditable(true);
    _parts.tags.forgetTagNames();
    _listUrl.clear();
    _editedTask.reset();
}

void NewTaskFilling::switchTaskType()
{
    _parts.address.urlController()->view()->show();
    // A list whose tag gathering was cut short leaves Done disabled, so the layout switch has to
    // enable it again.
    _parts.done.setEnabled(true);
    _parts.layout.switchTaskType();
    _parts.address.urlController()->setFocus();
}

void NewTaskFilling::resizeForEdit()
{
    _parts.address.urlController()->view()->show();
    _parts.address.urlController()->setFocus();
    _parts.done.setEnabled(true);
    _parts.layout.resizeForEdit();
}

// ---- One address ----

void NewTaskFilling::setURL(const std::string& url)
{
    _parts.address.setURL(url);
    // The address is shown in every mode, but a name already in the field stops all the proposals
    // below, the tags and stored logins as well as the name.
    if (_isEdit || url.empty() || !_parts.address.nameField()->text().isEmpty())
        return;
    _parts.address.proposeRename();
    _parts.tags.addTags(qtNames(autoTagsByUrl(_parts.address.getUrl())));
    _parts.credentials.setAvailableAuth(_parts.address.getUrl());
}

void NewTaskFilling::setReferrer(const std::string& referrer)
{
    // Shown and sent as given: the field's text is the Referer header.
    _parts.options.setReferrer(QString::fromStdString(referrer));
}

void NewTaskFilling::setDictParam(const Platform::Dictionary& params)
{
    _dicParam = params;
    qCDebug(kavoUi).noquote() << "new download for" << QString::fromStdString(redactedParams(params));
}

// The order matters: edit mode goes off first because setURL proposes nothing while it is on, and
// the request's file name comes after setURL so that it replaces the proposed one. Values that are
// not text are ignored. The dictionary is not kept here; showProposedName and the hand-off see
// only what setDictParam stored.
void NewTaskFilling::initWithDictionaryParams(const Platform::Dictionary& params)
{
    _parts.address.resetRenameFileNameChanged();
    setIsEdit(false);
    if (const Platform::Value& url = Platform::lookup(params, "url"); url.asString())
        setURL(*url.asString());
    if (const Platform::Value& referrer = Platform::lookup(params, "referrer"); referrer.asString())
        _parts.options.setReferrer(QString::fromStdString(*referrer.asString()));
    const Platform::Value& sender = Platform::lookup(params, "sender");
    _caller = sender.asString() ? *sender.asString() : "new";
    if (const Platform::Value& name = Platform::lookup(params, "filename"); name.asString()) {
        _parts.address.setFileName(*name.asString());
    }
    // setURL looked the tags up before the request's referrer was in its field; this second lookup
    // takes it into account.
    _parts.tags.addTags(qtNames(autoTagsByUrl(_parts.address.getUrl())));
}

// The name line follows what is typed: the name the download will be saved under. A name the request gave
// stays.
void NewTaskFilling::showProposedName()
{
    const bool requestNamed = _dicParam && Platform::lookup(*_dicParam, "filename").asString();
    if (_isEdit || !_listUrl.empty() || requestNamed)
        return;
    _parts.address.showProposedName();
}

void NewTaskFilling::followAddress()
{
    if (_isEdit || !_listUrl.empty())
        return;
    const std::vector<std::string> byAddress = autoTagsByUrl(_parts.address.getUrl());
    // With default tags Work, an address whose rules give Video gets Video, and one without
    // matching rules goes back to Work.
    _parts.tags.followDialogTags(byAddress.empty() ? _defaultTags : qtNames(byAddress));
}

// Reads the referrer and description as they stand in the fields, so the same address can give
// other tags once those change.
std::vector<std::string> NewTaskFilling::autoTagsByUrl(const std::string& url) const
{
    return _parts.tags.autoTagsByUrl(url, _parts.options.referrer(), _parts.options.description());
}

// ---- A list ----

void NewTaskFilling::initWithListUrls(const std::vector<std::string>& urls)
{
    // Has to run before the list and the field are set: it raises _opening, which the gathering
    // below is given, and its layout and defaults would otherwise come on top of the list's.
    initParameters();
    switchTaskType();
    _parts.address.urlController()->setText(Localized::text("AllURLS"));
    _parts.address.urlController()->setEnabled(false);
    _listUrl = urls;
    _parts.address.renameField()->clear();
    _parts.address.setRenameEnabled(false);
    _caller = "Extension";
    if (!urls.empty())
        _parts.credentials.setAvailableAuth(urls.front());
    // The first pass runs at once, so a list of up to 2048 addresses, an empty one too, emits
    // listFilled before this method returns.
    gatherListTags(0, {}, _opening);
}

// Handles addresses from `from` up to the slice's end and queues the rest: 5000 addresses take
// three passes, starting at 0, 2048 and 4096. A tag is kept where it first turns up and later
// duplicates are dropped, so the order follows the list.
void NewTaskFilling::gatherListTags(size_t from, std::vector<std::string> united, unsigned opening)
{
    // A pass queued by an earlier opening must touch neither the tags nor Done, and _listUrl may
    // by now hold another list.
    if (opening != _opening)
        return;
    const size_t end = std::min(_listUrl.size(), from + kListUrlsPerSlice);
    for (size_t i = from; i < end; ++i)
        for (std::string& tag : autoTagsByUrl(_listUrl[i]))
            if (std::find(united.begin(), united.end(), tag) == united.end())
                united.push_back(std::move(tag));
    if (end < _listUrl.size()) {
        // Done waits for every tag of the list.
        _parts.done.setEnabled(false);
        // The zero timer gives the event loop a turn between slices, so the window keeps
        // responding. With this object as context, the pass is dropped if the object is destroyed
        // first.
        QTimer::singleShot(0, this, [this, end, united = std::move(united), opening]() mutable {
            gatherListTags(end, std::move(united), opening);
        });
        return;
    }
    _parts.done.setEnabled(true);
    _parts.tags.addTags(qtNames(united));
    // This lookup starts anew, so a referrer's host takes the place of the first address's host
    // that initWithListUrls looked up.
    if (const std::string referrer = _parts.options.referrer(); !referrer.empty())
        _parts.credentials.setAvailableAuth(referrer);
    emit listFilled();
}

// ---- Editing ----

void NewTaskFilling::editTask(const RVTask::Ptr& task)
{
    if (!task)
        return;
    // An edit is no request: nothing of the last one goes with it.
    ++_opening;
    _dicParam.reset();
    _parts.address.resetRenameFileNameChanged();
    _editedTask = task;
    _taskType = task->typeValue();
    // The name stays as it is while editing: the field shows it but takes no typing.
    setIsEdit(true);
    setCaption();
    _parts.tags.reloadTags();
    // setFolder also puts the task's folder among the recent ones and rebuilds the menu; a folder
    // that no longer exists leaves the automatic item selected.
    if (const std::optional<std::string> folder = task->targetFolder())
        _parts.folders.setFolder(*folder);
    // Stays closed to choice until clearFields resets the pop-up.
    _parts.folders.setEnabled(false);
    // By now the edit flag, caption and folder are already set; the refusal leaves them so, and
    // the address, tags and layout are not filled.
    if (_taskType != 0) {
        emit editRefused();
        return;
    }
    KavoTextViewController& url = *_parts.address.urlController();
    const auto urlTask = std::dynamic_pointer_cast<RVUrl>(task);
    const int state = task->stateValue();
    const bool finished = state == stateFinished;
    _parts.options.setRunOptionsEnabled(!finished);
    // If the cast fails, the address, referrer, threads, description and credentials are not
    // filled, but the name, tags and start type below still come from the task.
    if (urlTask) {
        url.setText(QString::fromStdString(urlTask->urlValue()));
        _parts.options.setReferrer(QString::fromStdString(urlTask->referrer().value_or("")));
        _parts.options.setThreadsCountNumber(int(urlTask->threadsCount().toInt64()));
        _parts.options.setDescription(QString::fromStdString(urlTask->comment().value_or("")));
        _parts.credentials.takeTask(*urlTask);
    }
    // A suspended task, state 6, has its address and referrer locked but keeps its run options; a
    // finished one, state 9, loses both.
    const bool fixedAddress = state == stateDownloading || state == stateFinished || state == stateSuspended;
    url.setEditable(!fixedAddress);
    _parts.options.setReferrerEnabled(!fixedAddress);
    _parts.address.renameField()->setText(QString::fromStdString(task->targetFileName()));
    QStringList names;
    for (const auto& tag : task->tags())
        if (tag && tag->name())
            names << QString::fromStdString(*tag->name());
    names.sort(Qt::CaseInsensitive);
    _parts.tags.setTags(names);
    // Scheduled is tested first, so a task that is both scheduled and suspended shows 2; a
    // suspended one shows 0, any other 1.
    _parts.options.setStartType(task->isScheduledValue() ? 2 : task->isSuspendedValue() ? 0 : 1);
    resizeForEdit();
}
