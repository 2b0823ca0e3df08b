// The ways into the add operation: the scheme check, the known-URL question, the two notifications and the
// user's new-task defaults.
#include "App/Intake/UrlIntake.h"

#include "App/Intake/IntakeNames.h"
#include "App/Intake/NewTaskDefaults.h"
#include "App/Intake/TaskUrl.h"
#include "App/Log/KavoLogger.h"
#include "App/Log/ShownUrl.h"
#include "App/Seams/IntakeTasks.h"
#include "App/Seams/Prompt.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Records/UrlParts.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/Debouncer.h"
#include "Platform/LocalizedStrings.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

using Platform::Dictionary;

namespace {

// The list filter is applied this long after a known URL was added again.
constexpr std::chrono::milliseconds kFilterAfterKnownUrl{1000};

// The localized format with its one "%@" filled.
std::string withArgument(std::string_view key, std::string_view argument)
{
    std::string format = Platform::localizedStringForKey(key);
    if (const size_t at = format.find("%@"); at != std::string::npos)
        format.replace(at, 2, argument);
    return format;
}

} // namespace

bool UrlIntake::checkUrlProtocols(const std::string& url)
{
    const std::string scheme = UrlParts::URLWithString(url).scheme().toLower().toStdString();
    const auto& supported = RVUrl::supportedSchemes();
    if (std::find(supported.begin(), supported.end(), scheme) != supported.end())
        return true;
    const std::string shown = "\"" + shownUrl(url) + "\"";
    prompt().ask({PromptStyle::Warning,
                  "errNewTaskInvalidInput",
                  Platform::localizedStringForKey("errNewTaskInvalidScheme") + " " + shown,
                  {"OKButton"},
                  std::nullopt});
    return false;
}

Dictionary UrlIntake::defaultParams()
{
    return NewTaskDefaults::defaultParams(Platform::UserDefaults::standardUserDefaults());
}

Dictionary UrlIntake::defaultParamsWithDictionary(const Dictionary& params)
{
    return NewTaskDefaults::defaultParamsWithDictionary(params, Platform::UserDefaults::standardUserDefaults());
}

bool UrlIntake::isUrlExist(const std::string& url)
{
    // Tasks keep their address without a password.
    return _tasks.tasker() && _tasks.tasker()->isUrlExist(
                                  UrlParts::withoutPassword(TaskUrl::absoluteText(TaskUrl::fromReceivedText(url))));
}

bool UrlIntake::alertNeeRedownloadUrl(const std::string& url)
{
    Q_EMIT mainWindowRequested();
    const PromptAnswer answer = prompt().ask({PromptStyle::Warning,
                                              "LinkInListInformativeText",
                                              withArgument("LinkInListMessageText2", shownUrl(url)),
                                              {"OKButton", "CancelButton"},
                                              std::nullopt});
    return answer.code == PromptAnswer::firstButton;
}

void UrlIntake::addTaskHandler(const Dictionary& params)
{
    processUrlStack({});
    const std::string* url = Platform::lookup(params, "url").asString();
    if (url && isUrlExist(*url)) {
        KavoLogger::debug("addTaskHandler %s", shownUrl(*url).c_str());
        if (!alertNeeRedownloadUrl(*url))
            return;
        addTaskNOWindows(params);
        _filterAfterKnownUrl->arm(kFilterAfterKnownUrl, [this] { _tasks.visibleTasks().followNewTasks(); });
        return;
    }
    addTaskNOWindows(params);
    reloadTagsOrFollowNewTasks();
}

void UrlIntake::addTaskNOWindowsHandler(const Dictionary& params)
{
    addTaskNOWindows(params);
}

void UrlIntake::addTaskNOWindowsNotification(const Platform::Notification& notification)
{
    arrive({Arrival::Route::SilentAdd, notification.userInfo});
}

void UrlIntake::addTask(const Platform::Notification& notification)
{
    arrive({Arrival::Route::ConfirmedAdd, notification.userInfo});
}
