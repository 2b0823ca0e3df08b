/*
 * Decides which tags the field offers and takes, which tag folders deserve an alert, and which
 * tags match an address. The token functions work on name lists alone and return new lists. The
 * folder check and the automatic tags ask the tagger; for the latter, the address is first turned
 * into a dictionary of task-like keys by autoTagObject and then handed to RVAutoTagHelper with all
 * tags.
 */
#include "UI/Intake/NewTaskTags.h"

#include "Model/Helpers/RecordPaths.h"
#include "Model/Tags/KavoTagger.h"
#include "Model/Tags/RVAutoTagHelper.h"
#include "Model/Tags/TextMatching.h"
#include "UI/Controls/Localized.h"

#include <QtCore/QUrl>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string folded(const QString& text)
{
    return TextMatching::foldCaseAndDiacritics(text.toStdString());
}

// Where removable volumes are mounted: a tag folder missing there is on a volume that is not plugged in.
bool onRemovableMount(const fs::path& folder)
{
    // Purely textual: "/media/../home/x" becomes "/home/x" and does not count as removable, while
    // symbolic links are not followed.
    const fs::path normal = folder.lexically_normal();
    for (const fs::path root : {"/media", "/run/media", "/mnt"}) {
        // Paths are compared component by component, so "/mnt/disk" lies under "/mnt" but "/mnt2"
        // does not. Reaching the root's end means every component of it matched.
        const auto [rootEnd, folderAt] = std::mismatch(root.begin(), root.end(), normal.begin(), normal.end());
        if (rootEnd == root.end())
            return true;
    }
    return false;
}

} // namespace

namespace NewTaskTags {

QStringList completions(const QStringList& all, const QString& typed)
{
    // Both sides are folded the same way; an empty typed text is a prefix of every name and
    // returns the whole list.
    const std::string prefix = folded(typed);
    QStringList found;
    for (const QString& name : all)
        if (folded(name).starts_with(prefix))
            found.append(name);
    return found;
}

QStringList tokensToAdd(const QStringList& current, const QStringList& proposed, int index, int fieldTag)
{
    if (fieldTag != 0)
        return proposed;
    QStringList distinct = proposed;
    distinct.removeDuplicates();
    QStringList present = current;
    // With current {a, b}, proposed {a} and index 0, present shrinks to {b} and "a" is accepted;
    // otherwise confirming an edited token unchanged would remove it as its own duplicate.
    if (!distinct.isEmpty() && index >= 0 && index < present.size() && present[index] == distinct.first())
        present.removeAt(index);
    QStringList added;
    for (const QString& name : distinct)
        if (!present.contains(name))
            added.append(name);
    return added;
}

QStringList afterDrop(const QStringList& allTagNames, const QStringList& current, const std::vector<int>& indexes)
{
    QStringList taken;
    // Walking the full tag list takes a name once even if it is both in the field and dropped. The
    // indexes therefore refer to positions in allTagNames.
    for (int i = 0; i < allTagNames.size(); ++i)
        if (current.contains(allTagNames[i]) || std::find(indexes.begin(), indexes.end(), i) != indexes.end())
            taken.append(allTagNames[i]);
    // Stable, so names that differ only in case keep their order from the tag list.
    std::stable_sort(taken.begin(), taken.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return taken;
}

std::vector<FolderAlert> tagFolderAlerts(KavoTagger& tagger, const QStringList& names)
{
    std::vector<FolderAlert> alerts;
    for (const QString& name : names) {
        const RVTag::Ptr tag = tagger.tagWithName(name.toStdString(), false);
        if (!tag || !tag->path() || tag->path()->empty())
            continue;
        const fs::path folder = RecordPaths::expandTilde(*tag->path());
        std::error_code error;
        // The error_code overload does not throw; a failed lookup counts as missing. A folder
        // missing outside the removable mounts raises no alert, and only an existing one is tested
        // for write access.
        if (!fs::exists(folder, error)) {
            if (onRemovableMount(folder))
                alerts.push_back(
                    {"msgFolderForTagNotFound", Localized::text("infoFolderForTagNotFound").toStdString()});
        } else if (::access(folder.c_str(), W_OK) != 0) {
            const QString path = QString::fromStdString(folder.string());
            alerts.push_back({"msgDONTHavePermission",
                              Localized::textWithArguments("infoDONTHavePermission", {path}).toStdString()});
        }
    }
    return alerts;
}

Platform::Dictionary autoTagObject(const std::string& url, const std::string& referrer, const std::string& comment)
{
    Platform::Dictionary object;
    if (!url.empty()) {
        object["url"] = url;
        const QString text = QString::fromStdString(url);
        QUrl parsed(text);
        // An address QUrl rejects is encoded and parsed again. The percent sign is not among the
        // kept characters, so an existing "%20" becomes "%2520" and decodes back to the literal
        // "%20".
        if (!parsed.isValid())
            parsed = QUrl::fromEncoded(QUrl::toPercentEncoding(text, ":/?#[]@!$&'()*+,;="));
        QString path = parsed.isValid() ? parsed.path(QUrl::FullyDecoded) : QString();
        // Trailing slashes go so that the last section is a name, but a lone "/" stays.
        // "/pub/Set.ZIP/" gives the name "Set.ZIP" and the extension "zip".
        while (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        if (!path.isEmpty()) {
            const QString name = path == u"/" ? path : path.section(u'/', -1);
            // A dot at position 0 starts a hidden name, not an extension: ".profile" has none,
            // "a.tar.gz" has "gz". Without an extension the array still holds one empty string.
            const qsizetype dot = name.lastIndexOf(u'.');
            const QString extension = dot > 0 ? name.mid(dot + 1).toLower() : QString();
            object["targetFileName"] = name.toStdString();
            object["extensions"] = Platform::Array{Platform::Value(extension.toStdString())};
        }
    }
    if (!referrer.empty())
        object["referrer"] = referrer;
    object["taskTypeValue"] = "0";
    if (!comment.empty())
        object["commentRepresentation"] = comment;
    return object;
}

std::vector<std::string> autoTagsByUrl(KavoTagger& tagger, const std::string& url, const std::string& referrer,
                                       const std::string& comment)
{
    std::vector<std::string> names;
    const std::vector<RVTag::Ptr> tags = tagger.allTags();
    for (const RVTag::Ptr& tag : RVAutoTagHelper::autoTagsForObject(autoTagObject(url, referrer, comment), tags))
        if (std::optional<std::string> name = tag->name())
            names.push_back(std::move(*name));
    return names;
}

} // namespace NewTaskTags
