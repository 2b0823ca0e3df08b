// Confirm and cancel: the address checked, the dictionary built from the dialog's state and posted.
#include "UI/Intake/KavoNewEditTask.h"

#include "App/Intake/ArrivalNames.h"
#include "App/Log/RedactedParams.h"
#include "App/Session/EditNames.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/NotificationCenter.h"
#include "UI/Controls/AlertPresenter.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/UiLog.h"
#include "UI/Intake/NewTaskAddress.h"

void KavoNewEditTask::done()
{
    _validateURL = true;
    if (_isEdit)
        editTaskComplete();
    else
        addTaskComplete();
}

void KavoNewEditTask::cancel()
{
    Platform::NotificationCenter::defaultCenter().postNotificationName(KavoEditeDownloadTaskNotification);
    closeWindow();
}

bool KavoNewEditTask::checkInputData()
{
    if (!_validateURL)
        return true;
    const NewTaskAddress::Check check = NewTaskAddress::checkInputData(getUrl());
    if (check.verdict == NewTaskAddress::Verdict::accepted)
        return true;
    AlertRequest alert;
    alert.messageText = Localized::text("errNewTaskInvalidInput");
    alert.buttons = {Localized::text("OKButton")};
    if (check.verdict == NewTaskAddress::Verdict::invalidUrl) {
        alert.style = AlertRequest::Style::Critical;
        alert.informativeText = Localized::text("errNewTaskInvalidURL");
    } else {
        alert.informativeText = Localized::text("errNewTaskInvalidScheme");
        if (!check.quotedUrl.empty())
            alert.informativeText += QLatin1Char(' ') + QString::fromStdString(check.quotedUrl);
    }
    AlertPresenter::shared().runModal(alert);
    return false;
}

std::string KavoNewEditTask::tagFolderFor(bool editing) const
{
    // The address's tags count only once the tag names were loaded.
    const std::vector<std::string> autoTags =
        _tags->hasTagNames() ? autoTagsByUrl(getUrl()) : std::vector<std::string>{};
    return _folders->tagFolderFor(editing, getTags(), autoTags);
}

NewTaskHandOff::State KavoNewEditTask::handOffState() const
{
    NewTaskHandOff::State state;
    state.url = getUrl();
    state.listUrl = _listUrl;
    state.authChecked = _credentials->getUseAuthorization();
    state.comment = _options->description();
    state.threadsCount = getThreadCount();
    state.startType = startType();
    state.chosenFolder = _folders->chosenFolder();
    state.newName = _address->getRename(_isEdit, _isEdit && _editedTask ? _editedTask->targetFileName() : "");
    state.fileNameChanged = _address->isRenameFileNameChanged();
    for (const QString& name : getTags())
        state.tokens.push_back(name.toStdString());
    if (state.tokens.empty() && !_isEdit)
        state.autoTags = autoTagsByUrl(state.url);
    if (_tagger)
        if (const RVTag::Ptr tag = _tagger->defaultTag(); tag && tag->name())
            state.defaultTagName = *tag->name();
    state.referrer = _options->referrer();
    if (_dicParam)
        state.request = *_dicParam;
    return state;
}

void KavoNewEditTask::addTaskComplete()
{
    if (_listUrl.empty() && !checkInputData())
        return;
    NewTaskHandOff::State state = handOffState();
    if (!state.chosenFolder)
        state.tagFolder = tagFolderFor(false);
    state.credentialKeys = _credentials->addKeys();
    const Platform::Dictionary params = NewTaskHandOff::addParams(state);
    closeWindow();
    qCDebug(kavoUi).noquote() << "new download confirmed:" << QString::fromStdString(redactedParams(params));
    const std::string_view name =
        params.contains("urls") ? KavoAddedNewDownloadTasksNotification : KavoAddedNewDownloadTaskNotification;
    Platform::NotificationCenter::defaultCenter().postNotificationName(name, nullptr, params);
    _credentials->dropCredentials();
}

void KavoNewEditTask::editTaskComplete()
{
    if (!_editedTask || _editedTask->uid().isAbsent())
        return;
    if (_editedTask->typeValue() != 0) {
        closeWindow();
        return;
    }
    if (!checkInputData()) {
        _credentials->dropCredentials();
        return;
    }
    NewTaskHandOff::State state = handOffState();
    state.uid = _editedTask->uid();
    state.type = _editedTask->typeValue();
    state.taskFolder = _editedTask->targetFolder().value_or("");
    if (state.taskFolder.empty())
        state.tagFolder = tagFolderFor(true);
    state.credentialKeys = _credentials->editKeys();
    const Platform::Dictionary params = NewTaskHandOff::editParams(state);
    qCDebug(kavoUi).noquote() << "edit confirmed:" << QString::fromStdString(redactedParams(params));
    Platform::NotificationCenter::defaultCenter().postNotificationName(KavoEditeDownloadTaskNotification, nullptr,
                                                                       params);
    _credentials->dropCredentials();
    closeWindow();
}
