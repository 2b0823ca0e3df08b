// The dialog's fillings: the saved defaults, one address, a list, a task to edit, and the clearing between
// openings.
#include "UI/Intake/KavoNewEditTask.h"

#include "App/Log/RedactedParams.h"
#include "Model/Records/RVUrl.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/KavoTextViewController.h"
#include "UI/Controls/KavoTitleBarView.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/UiLog.h"
#include "UI/Intake/NewTaskDefaultsForm.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <algorithm>

namespace {

// Task states the address of which can no longer change: downloading, suspended, finished.
constexpr int stateDownloading = 2;
constexpr int stateSuspended = 6;
constexpr int stateFinished = 9;

QStringList qtNames(const std::vector<std::string>& names)
{
    QStringList list;
    for (const std::string& name : names)
        list << QString::fromStdString(name);
    return list;
}

} // namespace

void KavoNewEditTask::setTagger(KavoTagger* tagger)
{
    _tagger = tagger;
    _folders->setTagger(tagger);
    _tags->setTagger(tagger);
}

// Hands on the tagger as it is at this moment, so setTagger has to run first; one set later does
// not reach the credentials from here.
void KavoNewEditTask::initPassManager()
{
    _credentials->initPassManager(_tagger);
}

// ---- Preparation ----

void KavoNewEditTask::initParameters()
{
    // Every opening starts without a request; one that has its own sets it after this. Else one site's cookies
    // and name choice would leave with the next site's address.
    _dicParam.reset();
    _address->resetRenameFileNameChanged();
    _layout->setNeedAnimation(false);
    _credentials->startCredentials();
    // The defaults form reaches the dialog only through these callbacks, each capturing this; they
    // are local and used within this call.
    NewTaskDefaultsForm::Controls controls;
    controls.setTags = [this](const std::vector<std::string>& names) { _tags->addTags(qtNames(names)); };
    controls.setThreadsIndex = [this](int index) { _options->setThreadsIndex(index); };
    controls.takeCredentials = [this](const Platform::Dictionary& saved) { _credentials->takeDefaults(saved); };
    controls.setStartType = [this](int index) { _options->setStartType(index); };
    controls.setFolder = [this](const std::string& path) { _folders->selectSaved(path); };
    if (!NewTaskDefaultsForm::apply(Platform::UserDefaults::standardUserDefaults(), controls))
        qCWarning(kavoUi) << "the saved new-download defaults were malformed and are removed";
    // Comes after the saved defaults, which may have brought credentials with them, so that it
    // works on the state they left.
    authChecked();
    switchTaskType();
}

// Reads _isEdit, so setIsEdit must come before it. Only the new-download branch reloads the tag
// names; editTask does that itself.
void KavoNewEditTask::setCaption()
{
    if (_isEdit) {
        titleBarView()->setTitleValue(Localized::text("menuTaskEdit"));
        _done->setText(Localized::text("btnNewTaskApply"));
    } else {
        titleBarView()->setTitleValue(Localized::text("lblNewTaskCaption"));
        _done->setText(Localized::text("OKButton"));
        _tags->reloadTags();
    }
}

// Undoes what each filling leaves behind. A list disables the address field, an edit may make it
// read-only, and both lock the name, so each of these is opened again here whichever filling came
// last.
void KavoNewEditTask::clearFields()
{
    _address->clear();
    _options->clear();
    _tags->resetTags();
    _credentials->setUseAuthorization(false);
    setIsEdit(false);
    _caller.clear();
    _folders->reset();
    urlController()->setCapt(Localized::text("placeHolderNewTask"));
    urlController()->setEnabled(true);
    urlController()->setEditable(true);
    // With the names dropped, tagFolderFor leaves the address's tags out until the names are
    // loaded again.
    _tags->forgetTagNames();
    _listUrl.clear();
    _editedTask.reset();
}

// ---- One address ----

void KavoNewEditTask::setIsEdit(bool edit)
{
    _isEdit = edit;
    _address->setRenameEnabled(!edit);
}

// The address is set in each case; name, tags and credentials follow only for a new download whose
// name field is still empty. Once that field holds text, another call changes the address alone
// and keeps the user's entries.
void KavoNewEditTask::setURL(const std::string& url)
{
    _address->setURL(url);
    if (_isEdit || url.empty() || !_address->nameField()->text().isEmpty())
        return;
    _address->proposeRename();
    // Works from getUrl() and not from the argument, so tags and credentials are looked up for the
    // address as the field gives it back.
    _tags->addTags(qtNames(autoTagsByUrl(getUrl())));
    _credentials->setAvailableAuth(getUrl());
}

// The referrer is unescaped on this path; initWithDictionaryParams puts its own into the field as
// it came.
void KavoNewEditTask::setReferrer(const std::string& referrer)
{
    _options->setReferrer(NewTaskAddressFields::unescaped(referrer));
}

void KavoNewEditTask::setDictParam(const Platform::Dictionary& params)
{
    _dicParam = params;
    qCDebug(kavoUi).noquote() << "new download for" << QString::fromStdString(redactedParams(params));
}

// The order matters: the address goes in first and may propose a name, then a "filename" given
// with the request is set over it. Keys that are missing or hold no string leave their field
// alone.
void KavoNewEditTask::initWithDictionaryParams(const Platform::Dictionary& params)
{
    _address->resetRenameFileNameChanged();
    setIsEdit(false);
    if (const Platform::Value& url = Platform::lookup(params, "url"); url.asString())
        setURL(*url.asString());
    if (const Platform::Value& referrer = Platform::lookup(params, "referrer"); referrer.asString())
        _options->setReferrer(QString::fromStdString(*referrer.asString()));
    const Platform::Value& sender = Platform::lookup(params, "sender");
    // A request without a sender counts as "new".
    _caller = sender.asString() ? *sender.asString() : "new";
    if (const Platform::Value& name = Platform::lookup(params, "filename"); name.asString()) {
        _address->setFileName(*name.asString());
    }
    // A second search for tags: setURL made its own before the referrer was in its field, and
    // autoTagsByUrl reads the referrer from there. If this one finds nothing, the earlier tags
    // stay.
    _tags->addTags(qtNames(autoTagsByUrl(getUrl())));
}

// ---- A list ----

void KavoNewEditTask::initWithListUrls(const std::vector<std::string>& urls)
{
    // Must come first: it drops the last request and applies the saved defaults, which the steps
    // below then build on.
    initParameters();
    switchTaskType();
    urlController()->setText(Localized::text("AllURLS"));
    // The field now shows a caption in place of an address, so it takes no typing; the links
    // themselves are kept in _listUrl.
    urlController()->setEnabled(false);
    _listUrl = urls;
    // One name cannot serve many links, so the field is emptied and locked.
    _address->renameField()->clear();
    _address->setRenameEnabled(false);
    _caller = "Extension";
    if (!urls.empty())
        _credentials->setAvailableAuth(urls.front());
    // Tags of all links are joined without repeats, in the order first met: links giving {a, b}
    // and {b, c} make {a, b, c}.
    std::vector<std::string> united;
    for (const std::string& url : urls)
        for (std::string& tag : autoTagsByUrl(url))
            if (std::find(united.begin(), united.end(), tag) == united.end())
                united.push_back(std::move(tag));
    _tags->addTags(qtNames(united));
    // Runs after the lookup for the first link, so when there is a referrer its result is the one
    // that stands.
    if (const std::string referrer = _options->referrer(); !referrer.empty())
        _credentials->setAvailableAuth(referrer);
    showController();
}

// ---- Editing ----

void KavoNewEditTask::editTask(const RVTask::Ptr& task)
{
    // Without a task the dialog is left as it was.
    if (!task)
        return;
    // An edit is no request: nothing of the last one goes with it.
    _dicParam.reset();
    _address->resetRenameFileNameChanged();
    _editedTask = task;
    _taskType = task->typeValue();
    // Keeps checkInputData from judging the address before the user confirms; done() turns the
    // check on.
    _validateURL = false;
    // The name stays as it is while editing: the field shows it but takes no typing.
    setIsEdit(true);
    setCaption();
    _tags->reloadTags();
    if (const std::optional<std::string> folder = task->targetFolder())
        _folders->setFolder(*folder);
    // The folder is shown for information only while editing; clearFields resets the folder part
    // before the next use.
    _folders->setEnabled(false);
    // Only tasks of type 0 are edited here. For any other type the window closes before the fields
    // are filled, and editTaskComplete refuses them in the same way.
    if (_taskType != 0) {
        closeWindow();
        return;
    }
    // The cast gives null for a task that is no RVUrl; its address, referrer, connections,
    // description and credentials are then not filled in, while name, tags and start type still
    // are.
    const auto urlTask = std::dynamic_pointer_cast<RVUrl>(task);
    const int state = task->stateValue();
    const bool finished = state == stateFinished;
    _options->setRunOptionsEnabled(!finished);
    if (urlTask) {
        urlController()->setText(QString::fromStdString(urlTask->urlValue()));
        _options->setReferrer(QString::fromStdString(urlTask->referrer().value_or("")));
        _options->setThreadsCountNumber(int(urlTask->threadsCount().toInt64()));
        _options->setDescription(QString::fromStdString(urlTask->comment().value_or("")));
        _credentials->takeTask(*urlTask);
    }
    // Two separate locks: state 6 fixes address and referrer but leaves the run options open,
    // while state 9 closes both.
    const bool fixedAddress = state == stateDownloading || state == stateFinished || state == stateSuspended;
    urlController()->setEditable(!fixedAddress);
    _options->setReferrerEnabled(!fixedAddress);
    _address->renameField()->setText(QString::fromStdString(task->targetFileName()));
    QStringList names;
    for (const auto& tag : task->tags())
        if (tag && tag->name())
            names << QString::fromStdString(*tag->name());
    // Sorted without regard to case, so "beta" and "Alpha" show as Alpha, beta.
    names.sort(Qt::CaseInsensitive);
    _tags->setTags(names);
    // Scheduled is asked first and wins: a task both scheduled and suspended gets 2, one only
    // suspended 0, and any other 1.
    _options->setStartType(task->isScheduledValue() ? 2 : task->isSuspendedValue() ? 0 : 1);
    resizeForEdit();
}

// ---- Fields ----

std::string KavoNewEditTask::getUrl() const
{
    return _address->getUrl();
}

QStringList KavoNewEditTask::getTags() const
{
    return _tags->getTags();
}

void KavoNewEditTask::resetTags()
{
    _tags->resetTags();
}

void KavoNewEditTask::reloadTags()
{
    _tags->reloadTags();
}

// Referrer and description are read from their fields at the time of the call, so the same address
// can give other tags once either has changed.
std::vector<std::string> KavoNewEditTask::autoTagsByUrl(const std::string& url) const
{
    return _tags->autoTagsByUrl(url, _options->referrer(), _options->description());
}

// ---- Defaults ----

void KavoNewEditTask::makeDefaultAction()
{
    // Gathers the values that initParameters later applies to each new download. Address, name,
    // referrer and description are not among them.
    NewTaskDefaultsForm::Values values;
    for (const QString& name : getTags())
        values.tags.push_back(name.toStdString());
    values.threadsCount = getThreadCount();
    values.authChecked = _credentials->getUseAuthorization();
    values.startType = startType();
    // The automatic choice has no path and is stored as an empty string.
    values.folder = _folders->chosenFolder().value_or("");
    values.credentialKeys = _credentials->defaultsKeys();
    NewTaskDefaultsForm::store(Platform::UserDefaults::standardUserDefaults(), values);
}
