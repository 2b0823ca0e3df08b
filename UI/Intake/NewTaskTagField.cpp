/*
 * Connects the token field to the tag rules in NewTaskTags and to the tagger, which may be unset.
 * Typed text is completed from _arrTagNames, a list loaded on demand, and proposed tokens are
 * filtered and their folders checked before the field takes them. _dialogTags remembers what the
 * dialog last put in the field, so that a later automatic change can tell whether the user has
 * edited it since.
 */
#include "UI/Intake/NewTaskTagField.h"

#include "Model/Tags/KavoTagger.h"
#include "UI/Controls/AlertPresenter.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/RVTokenField.h"
#include "UI/Controls/TagDragData.h"
#include "UI/Intake/NewTaskTags.h"

NewTaskTagField::NewTaskTagField(QObject* parent) : QObject(parent), _edTags(new RVTokenField)
{
    _edTags->setCompletionSource([this](const QString& typed) {
        // Loaded at the first completion and again after forgetTagNames; a new tag is not offered
        // until the list is reloaded.
        if (_arrTagNames.isEmpty())
            _arrTagNames = allTagNames();
        return NewTaskTags::completions(_arrTagNames, typed);
    });
    _edTags->setShouldAddTokens([this](const QStringList& current, const QStringList& proposed, int index) {
        const QStringList added = NewTaskTags::tokensToAdd(current, proposed, index, _edTags->tag());
        // The check sees only the names being added, so a duplicate that was filtered out raises
        // no alert.
        validateTagFolder(added);
        return added;
    });
}

QStringList NewTaskTagField::allTagNames() const
{
    QStringList names;
    if (!_tagger)
        return names;
    for (const RVTag::Ptr& tag : _tagger->allTags())
        if (tag && tag->name())
            names << QString::fromStdString(*tag->name());
    return names;
}

QStringList NewTaskTagField::getTags() const
{
    return _edTags->value();
}

void NewTaskTagField::addTags(const QStringList& names)
{
    // No tags found is no change: the saved default tags stay.
    if (names.isEmpty())
        return;
    _edTags->setValue(names);
    // Field tag 0 makes tokensToAdd filter duplicates from here on; another value lets proposals
    // through unfiltered.
    _edTags->setTag(0);
    // Read back from the field rather than copied from the argument, so followDialogTags compares
    // like with like.
    _dialogTags = _edTags->value();
}

void NewTaskTagField::followDialogTags(const QStringList& names)
{
    // If the dialog set "work" and the field now holds "work, video", the user's version stays.
    if (_edTags->value() != _dialogTags)
        return;
    _edTags->setValue(names);
    _dialogTags = _edTags->value();
}

void NewTaskTagField::setTags(const QStringList& names)
{
    _edTags->setValue(names);
    _dialogTags = _edTags->value();
}

void NewTaskTagField::resetTags()
{
    _arrTagNames = allTagNames();
    _edTags->setValue({});
    _dialogTags.clear();
}

void NewTaskTagField::reloadTags()
{
    _arrTagNames = allTagNames();
}

void NewTaskTagField::forgetTagNames()
{
    _arrTagNames.clear();
}

std::vector<std::string> NewTaskTagField::autoTagsByUrl(const std::string& url, const std::string& referrer,
                                                        const std::string& comment) const
{
    if (!_tagger)
        return {};
    return NewTaskTags::autoTagsByUrl(*_tagger, url, referrer, comment);
}

void NewTaskTagField::validateTagFolder(const QStringList& names)
{
    if (!_tagger)
        return;
    // Alerts are modal and come one after another, one for each folder with a problem.
    for (const NewTaskTags::FolderAlert& folderAlert : NewTaskTags::tagFolderAlerts(*_tagger, names)) {
        AlertRequest alert;
        alert.messageText = Localized::text(QString::fromStdString(folderAlert.messageKey));
        alert.informativeText = QString::fromStdString(folderAlert.informativeText);
        alert.buttons = {Localized::text("OKButton")};
        AlertPresenter::shared().runModal(alert);
    }
}

bool NewTaskTagField::dropTags(const QByteArray& data)
{
    const size_t tagCount = _tagger ? _tagger->allTags().size() : 0;
    const std::optional<std::vector<int>> indexes = TagDragData::decodeTagIndexes(data, tagCount);
    if (!indexes)
        return false;
    // _dialogTags is left as it was, so a drop that alters the field counts as the user's change
    // for followDialogTags.
    _edTags->setValue(NewTaskTags::afterDrop(allTagNames(), getTags(), *indexes));
    return true;
}
