// The ways into the add operation: the scheme check, the known-URL question, the two notifications, the
// user's new-task defaults, and the tags of a new task.
#include "App/AppDelegate.h"

#include "App/Intake/IntakeNames.h"
#include "App/Intake/NewTaskDefaults.h"
#include "App/Intake/TaskUrl.h"
#include "App/Log/KavoLogger.h"
#include "App/Log/ShownUrl.h"
#include "App/Seams/Prompt.h"
#include "App/Seams/WindowSide.h"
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
    // Only the first "%@" is replaced: "Add %@ again?" with "a.zip" becomes "Add a.zip again?". A
    // format without one comes back unchanged, and the argument is then not shown.
    std::string format = Platform::localizedStringForKey(key);
    if (const size_t at = format.find("%@"); at != std::string::npos)
        format.replace(at, 2, argument);
    return format;
}

} // namespace

// Returns true without a prompt for a supported scheme. Otherwise the user gets a warning with a
// single button, and the caller gets false and should not go on with the address.
bool AppDelegate::checkUrlProtocols(const std::string& url)
{
    // Lower-cased before the comparison, so "HTTP" matches a supported "http".
    const std::string scheme = UrlParts::URLWithString(url).scheme().toLower().toStdString();
    const auto& supported = RVUrl::supportedSchemes();
    if (std::find(supported.begin(), supported.end(), scheme) != supported.end())
        return true;
    // The text of the prompt takes the address as shownUrl gives it, not the raw one.
    const std::string shown = "\"" + shownUrl(url) + "\"";
    prompt().ask({PromptStyle::Warning,
                  "errNewTaskInvalidInput",
                  Platform::localizedStringForKey("errNewTaskInvalidScheme") + " " + shown,
                  {"OKButton"},
                  std::nullopt});
    return false;
}

Dictionary AppDelegate::defaultParams()
{
    // Read from the user defaults at each call, so a changed preference holds for the next task.
    return NewTaskDefaults::defaultParams(Platform::UserDefaults::standardUserDefaults());
}

Dictionary AppDelegate::defaultParamsWithDictionary(const Dictionary& params)
{
    return NewTaskDefaults::defaultParamsWithDictionary(params, Platform::UserDefaults::standardUserDefaults());
}

// The received text goes through the same steps as a stored address before the lookup: parsed,
// made absolute, stripped of its password. Leaving one out could let a known address pass as new.
// Without a tasker the answer is false.
bool AppDelegate::isUrlExist(const std::string& url)
{
    // Tasks keep their address without a password.
    return _tasker &&
           _tasker->isUrlExist(UrlParts::withoutPassword(TaskUrl::absoluteText(TaskUrl::fromReceivedText(url))));
}

bool AppDelegate::alertNeeRedownloadUrl(const std::string& url)
{
    // The window is asked for before the question, which can then appear with it.
    windows().showMainWindow();
    const PromptAnswer answer = prompt().ask({PromptStyle::Warning,
                                              "LinkInListInformativeText",
                                              withArgument("LinkInListMessageText2", shownUrl(url)),
                                              {"OKButton", "CancelButton"},
                                              std::nullopt});
    // Only the first button, OK, means yes; every other answer counts as a refusal.
    return answer.code == PromptAnswer::firstButton;
}

// Adds a task, asking first if its address is already in the list. Parameters without a text under
// "url" skip that question and go straight to the add.
void AppDelegate::addTaskHandler(const Dictionary& params)
{
    processUrlStack({});
    const std::string* url = Platform::lookup(params, "url").asString();
    if (url && isUrlExist(*url)) {
        KavoLogger::debug("addTaskHandler %s", shownUrl(*url).c_str());
        // After a refusal nothing is added and the list is not filtered again.
        if (!alertNeeRedownloadUrl(*url))
            return;
        addTaskNOWindows(params);
        // One debouncer is made on first use and shared by all later known addresses, so that
        // quick repeats need not each bring their own filter pass.
        if (!_filterAfterKnownUrl)
            _filterAfterKnownUrl = std::make_shared<Platform::Debouncer>();
        _filterAfterKnownUrl->arm(kFilterAfterKnownUrl,
                                  [this] { visibleTasks().applyFilter(visibleTasks().currentFilter()); });
        return;
    }
    addTaskNOWindows(params);
    // The filter is applied here only when the tags reload returns false, as searchAction does
    // too.
    if (!windows().reloadTagsTable())
        visibleTasks().applyFilter(visibleTasks().currentFilter());
}

void AppDelegate::addTaskNOWindowsHandler(const Dictionary& params)
{
    // Unlike addTaskHandler, this way never asks about a known address and leaves the list filter
    // alone.
    addTaskNOWindows(params);
}

// Posters may be on any thread; the work runs in a later pass of the main loop, unless the controller has ended
// by then.
void AppDelegate::addIntakeObservers()
{
    auto& center = Platform::NotificationCenter::defaultCenter();
    center.addObserver(
        this, [this](const Platform::Notification& notification) { addTaskNOWindowsNotification(notification); },
        KavoAddNewDownloadTaskNoWindowNotification);
    center.addObserver(
        this, [this](const Platform::Notification& notification) { addTask(notification); },
        KavoAddedNewDownloadTaskNotification);
}

void AppDelegate::addTaskNOWindowsNotification(const Platform::Notification& notification)
{
    // The route travels with the parameters, because the work is done later, when the notification
    // itself is gone. It is all that tells this arrival from the one addTask makes.
    arrive({Arrival::Route::SilentAdd, notification.userInfo});
}

void AppDelegate::addTask(const Platform::Notification& notification)
{
    arrive({Arrival::Route::ConfirmedAdd, notification.userInfo});
}

// Tags a new task with the named tags, or with the default tag when no names are given. A tagger
// must be set before this is called, since both branches use it directly.
void AppDelegate::setTagsForTask(const RVTask::Ptr& task, const std::vector<std::string>& names)
{
    if (names.empty()) {
        // Without a default tag the task stays untagged.
        if (const RVTag::Ptr tag = _tagger->defaultTag()) {
            task->addTagsObject(tag);
            _tagger->incRatingForTag(tag);
        }
        return;
    }
    for (const std::string& name : names) {
        // A name that yields no tag is skipped, and the names after it are still handled.
        const RVTag::Ptr tag = _tagger->tagWithNameFromSender(name, "NewTask");
        if (!tag)
            continue;
        // Named tags are also marked as checked; the default tag above is not.
        tag->setIsChecked(true);
        task->addTagsObject(tag);
        // Raised once per entry, so a name listed twice that yields its tag both times counts
        // twice.
        _tagger->incRatingForTag(tag);
    }
}
