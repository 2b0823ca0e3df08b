// One URL for the new-task dialog: the choice between the dialog and a silent add, and opening the dialog.
#include "App/Intake/UrlIntake.h"

#include "App/Intake/ArrivalSupport.h"
#include "App/Intake/NewTaskWindow.h"
#include "App/Intake/UrlLists.h"
#include "App/Intake/UrlStack.h"
#include "App/Intake/UrlText.h"
#include "App/Log/KavoLogger.h"
#include "App/Log/RedactedParams.h"
#include "App/Seams/CredentialSide.h"
#include "App/Seams/IntakeTasks.h"
#include "App/Seams/ModalWindowSide.h"
#include "App/Seams/NewTaskDialogSide.h"
#include "App/Seams/PasteboardSide.h"
#include "App/TaskList/VisibleTasks.h"
#include "Platform/NotificationCenter.h"

#include <chrono>

using Platform::Dictionary;
using namespace std::chrono_literals;

namespace {

// The main window comes up first; the dialog follows it.
constexpr auto kDialogAfterMainWindow = 300ms;
constexpr auto kDialogFromDockMenu = 500ms;

std::string withoutLineBreaks(std::string text)
{
    std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
    return text;
}

// The text the parameters carry under the empty key (a text, or the first of a list) or "url".
std::optional<std::string> givenText(const Dictionary& params)
{
    const Platform::Value& unnamed = Platform::lookup(params, "");
    if (unnamed.isString())
        return *unnamed.asString();
    if (const Platform::Array* list = unnamed.asArray(); list && !list->empty())
        return list->front().toString();
    if (const Platform::Value& url = Platform::lookup(params, "url"); !url.isAbsent())
        return url.toString();
    return std::nullopt;
}

} // namespace

void UrlIntake::showNewDownloadWindow(const Platform::Notification& notification)
{
    arrive({Arrival::Route::Link, notification.userInfo});
}

void UrlIntake::showNewDownloadWindowHandler(const Dictionary& params)
{
    const Dictionary completed = defaultParamsWithDictionary(params);
    const std::string url = Platform::lookup(completed, "url").toString();
    const bool known = !url.empty() && isUrlExist(url);
    if (ArrivalSupport::showsNewTaskWindow() || !Platform::lookup(params, "youtube").isAbsent()) {
        // While the dialog or the URL-list window shows, or the dialog is about to, the link waits its turn.
        if (linksWait() || _dialogOpening) {
            if (!known)
                addToUrlStack(params);
            return;
        }
        if (known) {
            addConfirmedTask(completed, url);
            return;
        }
        Q_EMIT mainWindowRequested();
        _dialogOpening = true;
        _later(kDialogAfterMainWindow, [this, params, completed] {
            _dialogOpening = false;
            // A URL or a list that came just before may have opened a window meanwhile: this one waits its turn.
            if (linksWait()) {
                addToUrlStack(params);
                return;
            }
            showAddEditFrame(completed);
        });
        return;
    }
    if (known) {
        KavoLogger::debug("showNewDownloadWindowHandler %s", redactedParams(params).c_str());
        addConfirmedTask(completed, url);
        return;
    }
    addTaskNOWindows(completed);
    _tasks.visibleTasks().debouncedApplyFilter(1000ms);
}

void UrlIntake::showAddEditFrame(const Platform::Value& argument)
{
    if (newTaskDialog().isOpenNewTaskWindow()) {
        newTaskDialog().bringNewTaskWindowToFront();
        return;
    }
    const Dictionary* given = argument.asDictionary();
    if (given) {
        initAddEditFrame();
        if (const Platform::Value& sender = Platform::lookup(*given, "sender"); !sender.isAbsent())
            newTaskDialog().setCaller(sender.toString());
    }
    // The candidate: the URL given, or the one on the pasteboard; never a local file.
    std::optional<std::string> candidate =
        argument.isString() ? std::optional(*argument.asString()) : pasteboard().pasteboardUrl();
    if (candidate && UrlText::beginsWithNoCase(*candidate, "file:"))
        candidate.reset();
    std::optional<std::string> text;
    if (const std::optional<std::string> pasted = pasteboard().pasteboardText())
        text = UrlText::decodedTwice(*pasted);
    // Several addresses on the clipboard each become a download of their own, never one glued address.
    if (!given && !argument.isString()) {
        if (const std::vector<std::string> urls = UrlLists::webLines(text.value_or("")); urls.size() > 1) {
            initAddEditFrame();
            _dialogOnList = true;
            newTaskDialog().initWithListUrls(urls);
            showNewTaskAction();
            return;
        }
    }
    if (given) {
        if (std::optional<std::string> own = givenText(*given)) {
            text = std::move(own);
            candidate.reset();
        }
    }
    const std::string line = UrlText::decodedTwice(UrlText::trimmed(text.value_or(""))).value_or("");
    std::string url;
    if (UrlText::beginsWith(line, "http") || UrlText::beginsWith(line, "ftp"))
        url = candidate ? *candidate : withoutLineBreaks(line);
    else if (candidate)
        url = *candidate;
    if (!url.empty())
        url = UrlText::decodedTwice(url).value_or(url);

    initAddEditFrame();
    newTaskDialog().setTaskType(0);
    newTaskDialog().setIsEdit(false);
    // The dialog looks the login up for the address it is given, and only for that one.
    const std::string* givenUrl = given ? Platform::lookup(*given, "url").asString() : nullptr;
    const std::string lookedUp = givenUrl ? *givenUrl : url;
    _dialogLookedUp = lookedUp.empty() ? std::nullopt : std::optional(lookedUp);
    _dialogLink.reset();
    _dialogOnList = false;
    if (!lookedUp.empty()) {
        _dialogLink = given ? *given : Dictionary{};
        (*_dialogLink)["url"] = lookedUp;
    }
    if (given) {
        if (url == Platform::lookup(*given, "url").toString())
            newTaskDialog().setURL(url);
        newTaskDialog().setDictParam(*given);
        newTaskDialog().initWithDictionaryParams(*given);
    } else {
        newTaskDialog().setURL(url);
    }
    newTaskDialog().setIsEdit(false);
    showNewTaskAction();
}

void UrlIntake::showNewTaskAction()
{
    NewTaskWindow::show(newTaskDialog(), modalWindows(), credentials());
}

void UrlIntake::closeNewTaskWindow()
{
    modalWindows().releaseModalWnd();
    Q_EMIT mainWindowRequested();
}

void UrlIntake::initAddEditFrame()
{
    NewTaskWindow::reset(newTaskDialog());
}

void UrlIntake::showAddTaskHandler()
{
    Q_EMIT mainWindowRequested();
    _later(kDialogFromDockMenu, [this] { showAddEditFrame({}); });
}
