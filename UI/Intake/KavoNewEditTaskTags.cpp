// The tag field: completion from the tag names, no name twice, the tags' folders checked, tags dropped from
// the tag panel, and the tags a download gets by its address.
#include "UI/Intake/KavoNewEditTask.h"

#include "Model/Tags/KavoTagger.h"
#include "UI/Controls/AlertPresenter.h"
#include "UI/Controls/KavoTextViewController.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/RVTokenField.h"
#include "UI/Intake/NewTaskTags.h"

#include <QtWidgets/QLineEdit>

// Gives an empty list while no tagger is set; tags that are null or have no name are left out.
QStringList KavoNewEditTask::allTagNames()
{
    QStringList names;
    if (!_tagger)
        return names;
    for (const RVTag::Ptr& tag : _tagger->allTags())
        if (tag && tag->name())
            names << QString::fromStdString(*tag->name());
    return names;
}

void KavoNewEditTask::addTags(const QStringList& names)
{
    // No tags found is no change: the saved default tags stay.
    if (names.isEmpty())
        return;
    // Replaces the field's content and does not append: default tags give way as soon as the
    // address yields tags of its own.
    _edTags->setValue(names);
    // The field's tag number is read back in connectTagField, where it is passed to tokensToAdd.
    _edTags->setTag(0);
}

void KavoNewEditTask::resetTags()
{
    _arrTagNames = allTagNames();
    _edTags->setValue({});
}

// Refreshes only the names used for completion; unlike resetTags it leaves the field's tokens
// alone.
void KavoNewEditTask::reloadTags()
{
    _arrTagNames = allTagNames();
}

std::vector<std::string> KavoNewEditTask::autoTagsByUrl(const std::string& url) const
{
    if (!_tagger)
        return {};
    return NewTaskTags::autoTagsByUrl(*_tagger, url, _referer->text().toStdString(), _descr->text().toStdString());
}

// Shows one alert for each finding and returns no verdict, so a tag whose folder raised an alert
// is still added.
void KavoNewEditTask::validateTagFolder(const QStringList& names)
{
    if (!_tagger)
        return;
    for (const NewTaskTags::FolderAlert& folderAlert : NewTaskTags::tagFolderAlerts(*_tagger, names)) {
        AlertRequest alert;
        alert.messageText = Localized::text(QString::fromStdString(folderAlert.messageKey));
        alert.informativeText = QString::fromStdString(folderAlert.informativeText);
        alert.buttons = {Localized::text("OKButton")};
        AlertPresenter::shared().runModal(alert);
    }
}

void KavoNewEditTask::onDropTags(const std::vector<int>& indexes)
{
    // Reads the names anew from the tagger, because the cached _arrTagNames may be older than the
    // panel the indexes come from.
    _edTags->setValue(NewTaskTags::afterDrop(allTagNames(), getTags(), indexes));
}

void KavoNewEditTask::connectTagField()
{
    _edTags->setCompletionSource([this](const QString& typed) {
        // Loads the names at the first completion if nothing did so before; while the list stays
        // empty, each completion tries again.
        if (_arrTagNames.isEmpty())
            _arrTagNames = allTagNames();
        return NewTaskTags::completions(_arrTagNames, typed);
    });
    // The returned list is what the field is to add; folders are checked for these tokens alone,
    // not for those already there.
    _edTags->setShouldAddTokens([this](const QStringList& current, const QStringList& proposed, int index) {
        const QStringList added = NewTaskTags::tokensToAdd(current, proposed, index, _edTags->tag());
        validateTagFolder(added);
        return added;
    });
}
