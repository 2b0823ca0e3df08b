/*
 * Sorts dragged data by what it carries, without opening anything itself. The enter check and the
 * drop read the data independently, so a rule changed in one may need changing in the other. A
 * drop is tried as tasks first, then as local files, then as text, and the first kind found
 * decides. The caller carries out the action returned.
 */
#include "App/Intake/DropDecision.h"

#include "App/Intake/UrlLists.h"
#include "App/Intake/UrlText.h"

#include <QtCore/QMimeData>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <algorithm>

namespace DropDecision {

namespace {

bool hasTasks(const QMimeData& data)
{
    return data.hasFormat(QString::fromUtf8(KavoTaskDataType.data(), KavoTaskDataType.size()));
}

std::vector<std::string> filePaths(const QMimeData& data)
{
    std::vector<std::string> paths;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile().toStdString());
    }
    return paths;
}

bool endsWithNoCase(const std::string& text, std::string_view suffix)
{
    return QString::fromStdString(text).endsWith(QString::fromUtf8(suffix.data(), suffix.size()), Qt::CaseInsensitive);
}

} // namespace

bool acceptsDrag(const QMimeData& data)
{
    const std::vector<std::string> paths = filePaths(data);
    // Only a lone torrent is refused; two torrents dragged together are taken.
    return !hasTasks(data) && !(paths.size() == 1 && endsWithNoCase(paths.front(), ".torrent"));
}

Drop performDragOperation(const QMimeData& data)
{
    if (hasTasks(data))
        return {};
    if (std::vector<std::string> paths = filePaths(data); !paths.empty()) {
        // The count comes before the suffix, so several packages dropped together go as files.
        if (paths.size() > 1)
            return {Drop::Action::OpenFiles, true, std::move(paths), {}};
        if (endsWithNoCase(paths.front(), ".kavo"))
            return {Drop::Action::OpenPackage, true, std::move(paths), {}};
        return {Drop::Action::None, true, {}, {}};
    }
    std::string text;
    if (data.hasText())
        text = data.text().toStdString();
    else if (data.hasUrls() && !data.urls().isEmpty())
        text = data.urls().front().toString().toStdString();
    if (text.empty())
        return {};
    const std::vector<std::string> lines = UrlLists::lines(text);
    // One web or magnet line is enough, and the whole text is then passed on, other lines
    // included.
    const bool hasLink = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return UrlText::isWebLine(line) || UrlText::beginsWithNoCase(line, "magnet");
    });
    if (!hasLink)
        return {Drop::Action::None, true, {}, {}};
    return {Drop::Action::ServiceText, true, {}, std::move(text)};
}

} // namespace DropDecision
