#pragma once
// The new-download dialog's tag rules, without widgets: completion of a typed tag, which typed or dropped tags
// the field takes, the checks of the tags' folders and the tags a download gets by its address. Main thread only.

#include "Platform/Value.h"

#include <QtCore/QStringList>

#include <string>
#include <vector>

class KavoTagger;

namespace NewTaskTags {

// Names beginning with `typed`, ignoring case and diacritics, in `all`'s order.
QStringList completions(const QStringList& all, const QString& typed);

// The tokens the field takes: with a field tag other than 0 (tags set by the dialog) `proposed` as it is; else the
// distinct proposed names minus those already in `current`, the current token at `index` being exempt when it
// equals the first proposed one (a token edited in place).
QStringList tokensToAdd(const QStringList& current, const QStringList& proposed, int index, int fieldTag);

// The tags of `allTagNames` already named in `current` or whose index is in `indexes`, sorted by name; names in
// `current` that are no tag are dropped.
QStringList afterDrop(const QStringList& allTagNames, const QStringList& current, const std::vector<int>& indexes);

// One alert per existing tag whose folder is missing on a removable mount (/media, /run/media, /mnt) or cannot be
// written to. Nothing is created.
struct FolderAlert {
    std::string messageKey;
    std::string informativeText; // localized and filled in
};
std::vector<FolderAlert> tagFolderAlerts(KavoTagger& tagger, const QStringList& names);

// The object the tags' rules are tested against: "url", "targetFileName" and "extensions" when the address has a
// path, "referrer" and "commentRepresentation" when not empty, "taskTypeValue" "0".
Platform::Dictionary autoTagObject(const std::string& url, const std::string& referrer, const std::string& comment);

// Names of the tags whose rules match the download; empty when none.
std::vector<std::string> autoTagsByUrl(KavoTagger& tagger, const std::string& url, const std::string& referrer,
                                       const std::string& comment);

} // namespace NewTaskTags
