// The ways into the add operation: the scheme check, the dialog's and the quick add's parameters, the two
// notifications and the user's new-task defaults.
#include "App/Intake/UrlIntake.h"

#include "App/Intake/IntakeNames.h"
#include "App/Intake/IntakeParts.h"
#include "App/Intake/NewTaskDefaults.h"
#include "App/Intake/NewTaskMaker.h"
#include "App/Intake/UrlStackFlow.h"
#include "App/Log/KavoLogger.h"
#include "App/Log/ShownUrl.h"
#include "App/Seams/Prompt.h"
#include "Model/Records/UrlParts.h"
#include "Platform/LocalizedStrings.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"

#include <algorithm>
#include <functional>
#include <memory>

using Platform::Dictionary;

// The scheme is lowercased before the lookup, so "HTTP" is found under "http". False is returned
// only after the warning has been put up, so a caller need not alert a second time.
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

bool UrlIntake::isUrlExist(const std::string& url) const
{
    return _maker->isUrlExist(url);
}

std::optional<uint32_t> UrlIntake::addTaskNOWindows(const Dictionary& params)
{
    return _maker->addTaskNOWindows(params);
}

// Gives the waiting links to the stack flow first, then looks for the address among those that
// exist already. A new address is added at once, a known one only after the user agrees to
// download it again.
void UrlIntake::addTaskHandler(const Dictionary& params)
{
    _stackFlow->processUrlStack({});
    // Null unless "url" holds a string; the duplicate question is then skipped and the params
    // still go to the maker.
    const std::string* url = Platform::lookup(params, "url").asString();
    if (url && _maker->isUrlExist(*url)) {
        KavoLogger::debug("addTaskHandler %s", shownUrl(*url).c_str());
        // A refusal ends here: nothing is added and the params are dropped.
        if (!_maker->alertNeeRedownloadUrl(*url))
            return;
        _maker->addTaskNOWindows(params);
        return;
    }
    _maker->addTaskNOWindows(params);
}

// Unlike addTaskHandler, this neither runs the stack nor asks about an address that exists
// already.
void UrlIntake::addTaskNOWindowsHandler(const Dictionary& params)
{
    _maker->addTaskSoon(params);
}

// The notification's userInfo serves as the params, and goes through arrive as a silent add
// instead of straight to the maker.
void UrlIntake::addTaskNOWindowsNotification(const Platform::Notification& notification)
{
    arrive({Arrival::Route::SilentAdd, notification.userInfo});
}
