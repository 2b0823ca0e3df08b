// Confirm and cancel: the address checked, the dictionary built from the dialog's state and handed on.
#include "UI/Intake/KavoNewEditTask.h"

#include "App/Log/RedactedParams.h"
#include "Model/Tags/KavoTagger.h"
#include "UI/Controls/AlertPresenter.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/UiLog.h"
#include "UI/Intake/NewTaskAddress.h"

// Turns the address check on for good; it stays on after a refused address, until editTask turns
// it off.
void KavoNewEditTask::done()
{
    _validateURL = true;
    if (isEdit())
        editTaskComplete();
    else
        addTaskComplete();
}

// The signal goes out before the window closes, and for a new download as well as for an edit.
void KavoNewEditTask::cancel()
{
    Q_EMIT editCancelled();
    closeWindow();
}

bool KavoNewEditTask::checkInputData()
{
    // Until done() has run, any address passes without an alert.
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
        // Every verdict other than accepted and invalidUrl ends here and is told as a scheme
        // problem, with the address quoted when the check supplied one.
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
        _tags->hasTagNames() ? _filling->autoTagsByUrl(getUrl()) : std::vector<std::string>{};
    return _folders->tagFolderFor(editing, getTags(), autoTags);
}

// Collects what adding and editing have in common and changes nothing. The callers add the rest:
// the list, the credential keys, the tag folder, and for an edit the uid, type and task folder.
NewTaskHandOff::State KavoNewEditTask::handOffState() const
{
    NewTaskHandOff::State state;
    state.url = getUrl();
    state.authChecked = _credentials->getUseAuthorization();
    state.comment = _options->description();
    state.threadsCount = getThreadCount();
    state.startType = startType();
    state.chosenFolder = _folders->chosenFolder();
    const bool editing = _filling->isEdit();
    const RVTask::Ptr& edited = _filling->editedTask();
    // When editing, the task's present file name goes along for getRename to work with; otherwise
    // it gets an empty one.
    state.newName = _address->getRename(editing, editing && edited ? edited->targetFileName() : "");
    state.fileNameChanged = _address->isRenameFileNameChanged();
    for (const QString& name : getTags())
        state.tokens.push_back(name.toStdString());
    // Tags found by the address stand in only when the user left the field empty, and never for an
    // edit, where an empty field means no tags.
    if (state.tokens.empty() && !editing)
        state.autoTags = _filling->autoTagsByUrl(state.url);
    if (_tagger)
        if (const RVTag::Ptr tag = _tagger->defaultTag(); tag && tag->name())
            state.defaultTagName = *tag->name();
    state.referrer = _options->referrer();
    if (const std::optional<Platform::Dictionary>& request = _filling->dicParam())
        state.request = *request;
    return state;
}

void KavoNewEditTask::addTaskComplete()
{
    // For a list the field holds a caption and no address, so the check is skipped.
    if (_filling->listUrl().empty() && !checkInputData())
        return;
    NewTaskHandOff::State state = handOffState();
    state.listUrl = _filling->takeListUrl();
    // A folder chosen by hand outranks the one that comes from the tags.
    if (!state.chosenFolder)
        state.tagFolder = tagFolderFor(false);
    state.credentialKeys = _credentials->addKeys();
    Platform::Dictionary params = NewTaskHandOff::addParams(std::move(state));
    // The parameters are complete by now, so nothing the closing does to the fields can reach
    // them. An edit goes the other way round: signal first, then close.
    closeWindow();
    qCDebug(kavoUi).noquote() << "new download confirmed:" << QString::fromStdString(redactedParams(params));
    // Logged before this line because the receiver gets a changeable reference and may empty the
    // dictionary.
    Q_EMIT downloadConfirmed(params);
    _credentials->dropCredentials();
}

void KavoNewEditTask::editTaskComplete()
{
    const RVTask::Ptr edited = _filling->editedTask();
    // Without a task, or with one that has no uid, nothing is sent and the window stays open.
    if (!edited || edited->uid().isAbsent())
        return;
    if (edited->typeValue() != 0) {
        closeWindow();
        return;
    }
    if (!checkInputData()) {
        _credentials->dropCredentials();
        return;
    }
    NewTaskHandOff::State state = handOffState();
    state.uid = edited->uid();
    state.type = edited->typeValue();
    state.taskFolder = edited->targetFolder().value_or("");
    // The task's own folder comes first; the tags' folder is looked up only when the task has
    // none.
    if (state.taskFolder.empty())
        state.tagFolder = tagFolderFor(true);
    state.credentialKeys = _credentials->editKeys();
    const Platform::Dictionary params = NewTaskHandOff::editParams(state);
    qCDebug(kavoUi).noquote() << "edit confirmed:" << QString::fromStdString(redactedParams(params));
    Q_EMIT editConfirmed(params);
    // Only after the keys were read into the parameters and the signal was sent.
    _credentials->dropCredentials();
    closeWindow();
}
