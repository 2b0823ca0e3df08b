/*
 * Answers both dialogs without a window. The new-task setters gather parameters or a list, which
 * showNewTaskWindow posts as one notification and then forgets; runUrlList returns its answer
 * directly and touches none of that state.
 */
#include "App/Seams/StandInDialogs.h"

#include "App/Intake/ArrivalNames.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/NotificationCenter.h"

void StandInDialogs::initParameters()
{
    _params.clear();
    _listUrls.clear();
}

void StandInDialogs::setURL(const std::string& url)
{
    // An empty URL leaves in place a "url" that setDictParam brought earlier.
    if (!url.empty())
        _params["url"] = url;
}

void StandInDialogs::setDictParam(const Platform::Dictionary& params)
{
    for (const auto& [key, value] : params)
        _params[key] = value;
}

void StandInDialogs::initWithListUrls(const std::vector<std::string>& urls)
{
    _listUrls = urls;
}

void StandInDialogs::showNewTaskWindow(const std::string&)
{
    auto& center = Platform::NotificationCenter::defaultCenter();
    // A list wins over a single URL; with neither, nothing is posted.
    if (!_listUrls.empty()) {
        Platform::Dictionary list = _params;
        list["urls"] = Platform::Array(_listUrls.begin(), _listUrls.end());
        list["sender"] = "Extension";
        center.postNotificationName(KavoAddedNewDownloadTasksNotification, nullptr, std::move(list));
    } else if (!Platform::lookup(_params, "url").toString().empty()) {
        center.postNotificationName(KavoAddedNewDownloadTaskNotification, nullptr, _params);
    }
    // Cleared even when nothing was posted, so the next opening starts without these parameters.
    initParameters();
}

std::optional<UrlListSide::UrlListChoice> StandInDialogs::runUrlList(const Platform::Array& entries,
                                                                     const std::string& referrer)
{
    UrlListChoice choice{{}, referrer};
    for (const Platform::Value& entry : entries) {
        Platform::Dictionary ticked = entry.toDictionary();
        // Overrides a "Valid" the entry came with; its other fields stay.
        ticked["Valid"] = true;
        choice.validUrlList.emplace_back(std::move(ticked));
    }
    return choice;
}
