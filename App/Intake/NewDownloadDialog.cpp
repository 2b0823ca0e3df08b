// Opening the new-download dialog: on a link, on the pasteboard's address or addresses, or on a list.
#include "App/Intake/NewDownloadDialog.h"

#include "App/Intake/ArrivalSupport.h"
#include "App/Intake/IntakeParts.h"
#include "App/Intake/LinkCookies.h"
#include "App/Intake/NewTaskWindow.h"
#include "App/Intake/TaskUrl.h"
#include "App/Intake/UrlLists.h"
#include "App/Intake/UrlText.h"
#include "App/Seams/AppEnvironment.h"
#include "App/Seams/ModalWindowSide.h"
#include "App/Seams/NewTaskDialogSide.h"
#include "App/Seams/PasteboardSide.h"

#include <chrono>

using Platform::Dictionary;
using namespace std::chrono_literals;

namespace {

// The dock menu's New: the main window comes up first; the dialog follows it.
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

NewDownloadDialog::NewDownloadDialog(const IntakeParts& parts) : _parts(parts) {}

NewTaskDialogSide& NewDownloadDialog::newTaskDialog() const
{
    return *_parts.environment.dialogs.newTask;
}

ModalWindowSide& NewDownloadDialog::modalWindows() const
{
    return *_parts.environment.dialogs.modalWindows;
}

CredentialSide& NewDownloadDialog::credentials() const
{
    return *_parts.environment.dialogs.credentials;
}

PasteboardSide& NewDownloadDialog::pasteboard() const
{
    return *_parts.environment.pasteboard;
}

void NewDownloadDialog::showAddEditFrame(const Platform::Value& argument)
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
    // Links are taken as given: decoded, an escaped "?", "/" or "%" would make a link another.
    std::optional<std::string> text = pasteboard().pasteboardText();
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
    const std::string line = UrlText::trimmed(text.value_or(""));
    std::string url;
    if (UrlText::beginsWith(line, "http") || UrlText::beginsWith(line, "ftp"))
        url = candidate ? *candidate : withoutLineBreaks(line);
    else if (candidate)
        url = *candidate;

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

void NewDownloadDialog::showNewTaskAction()
{
    NewTaskWindow::show(newTaskDialog(), modalWindows(), credentials());
}

void NewDownloadDialog::closeNewTaskWindow()
{
    modalWindows().releaseModalWnd();
    Q_EMIT mainWindowRequested();
}

void NewDownloadDialog::initAddEditFrame()
{
    NewTaskWindow::reset(newTaskDialog());
}

void NewDownloadDialog::showAddTaskHandler()
{
    Q_EMIT mainWindowRequested();
    _later(kDialogFromDockMenu, [this] { showAddEditFrame({}); });
}

bool NewDownloadDialog::loginOfferedFor(const Dictionary& handOff) const
{
    if (!_dialogLookedUp || !ArrivalSupport::isYes(Platform::lookup(handOff, "isOk")) ||
        Platform::lookup(handOff, "sender").toString() != "new")
        return false;
    return TaskUrl::storedText(Platform::lookup(handOff, "url").toString()) == TaskUrl::storedText(*_dialogLookedUp);
}

std::optional<Dictionary> NewDownloadDialog::shownLink() const
{
    if (!newTaskDialog().isOpenNewTaskWindow() || newTaskDialog().isEdit() || _dialogOnList || !_dialogLink)
        return std::nullopt;
    Dictionary link = *_dialogLink;
    if (const std::string shown = newTaskDialog().getUrl(); !shown.empty())
        link["url"] = shown;
    return link;
}

void NewDownloadDialog::showList(const std::vector<std::string>& urls, const std::string& referrer,
                                 const Platform::Value& cookie, const Platform::Value& linkCookies)
{
    initAddEditFrame();
    _dialogOnList = true;
    _dialogLink.reset();
    _dialogLookedUp.reset();
    if (!referrer.empty())
        newTaskDialog().setReferrer(referrer);
    newTaskDialog().initWithListUrls(urls);
    // The browser's cookies for these links go with them when the dialog hands them over.
    Dictionary cookies;
    if (cookie.asString())
        cookies.emplace("cookie", cookie);
    if (linkCookies.asDictionary())
        cookies.emplace(LinkCookies::key, linkCookies);
    if (!cookies.empty())
        newTaskDialog().setDictParam(cookies);
    showNewTaskAction();
}
