// One link on its way to the new-task dialog or a silent add, and the stack where links wait for the dialog.
#include "App/Intake/UrlStackFlow.h"

#include "App/Events/SliceTurns.h"
#include "App/Intake/ArrivalSupport.h"
#include "App/Intake/IntakeParts.h"
#include "App/Intake/IntakeReadiness.h"
#include "App/Intake/LoginRound.h"
#include "App/Intake/NewDownloadDialog.h"
#include "App/Intake/NewTaskDefaults.h"
#include "App/Intake/NewTaskMaker.h"
#include "App/Log/KavoLogger.h"
#include "App/Log/RedactedParams.h"
#include "App/Seams/AppEnvironment.h"
#include "App/Seams/NewTaskDialogSide.h"
#include "Model/Records/StoreWriteGroup.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/MainThread.h"
#include "Platform/UserDefaults.h"

#include <chrono>

using Platform::Dictionary;
using namespace std::chrono_literals;

namespace {

// The main window comes up first; the dialog follows it.
constexpr auto kDialogAfterMainWindow = 300ms;
// A stack that cannot go on now looks again this much later.
constexpr auto kStackRetry = 300ms;
// Without the dialog the URL stack is taken at most this many entries per pass.
constexpr size_t kStackEntriesPerSlice = 256;

} // namespace

UrlStackFlow::UrlStackFlow(const IntakeParts& parts, NewTaskMaker& maker, NewDownloadDialog& dialog)
    : _parts(parts), _maker(maker), _dialog(dialog)
{
}

NewTaskDialogSide& UrlStackFlow::newTaskDialog() const
{
    return *_parts.environment.dialogs.newTask;
}

void UrlStackFlow::showNewDownloadWindowHandler(const Dictionary& params)
{
    const Dictionary completed =
        NewTaskDefaults::defaultParamsWithDictionary(params, Platform::UserDefaults::standardUserDefaults());
    const std::string url = Platform::lookup(completed, "url").toString();
    const bool known = !url.empty() && _maker.isUrlExist(url);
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
            _dialog.showAddEditFrame(completed);
        });
        return;
    }
    if (known) {
        KavoLogger::debug("showNewDownloadWindowHandler %s", redactedParams(params).c_str());
        addConfirmedTask(completed, url);
        return;
    }
    _maker.addTaskSoon(completed);
}

std::optional<std::string> UrlStackFlow::openDialogUrl() const
{
    if (!newTaskDialog().isOpenNewTaskWindow())
        return std::nullopt;
    return newTaskDialog().getUrl();
}

void UrlStackFlow::addToUrlStack(const Dictionary& params)
{
    if (!Platform::MainThread::isMainThread()) {
        _later([this, params] { addToUrlStack(params); });
        return;
    }
    _urlStack.add(params, openDialogUrl());
}

void UrlStackFlow::addOldest(const Dictionary& params)
{
    _urlStack.addOldest(params);
}

bool UrlStackFlow::linksWait() const
{
    return newTaskDialog().isOpenNewTaskWindow() || _listWindowsShowing > 0;
}

void UrlStackFlow::processUrlStack(const Platform::Value&)
{
    if (!linksWait() && !_urlStack.empty()) {
        processUrlStackHandler();
        return;
    }
    _urlStackDebouncer.arm(kStackRetry, [this] { processUrlStackHandler(); });
}

void UrlStackFlow::processUrlStackHandler()
{
    // While the dialog or the URL-list window shows, the links wait in their order (a retry armed earlier may
    // come now): the window's end takes the next.
    if (_urlStack.empty() || !_parts.tasker.managedObjectContext() || linksWait())
        return;
    // A call while the next slice waits (a burst of links ending, a download finishing) leaves the stack to it: a
    // second run of slices beside it would put two slices, and more with each such call, in every pass of the loop.
    if (_stackSliceWaiting)
        return;
    // Another long work's slice ran in this turn of the loop (the engine events' pump): this one follows in the next.
    if (!SliceTurns::claim(this)) {
        takeNextSliceLater();
        return;
    }
    const auto sliceEnd = SliceTurns::sliceEnd();
    // The store's indexes launch has not built yet, and the tags' rules not compiled as they stand, take the slice
    // first: a link's first test would build the rest of an index, and its tags compile every rule, in this pass.
    if (!IntakeReadiness::getReady(_parts, sliceEnd)) {
        takeNextSliceLater();
        return;
    }
    if (ArrivalSupport::showsNewTaskWindow()) {
        Q_EMIT mainWindowRequested();
        // The dialog's end takes the next entry.
        takeStackEntry(*_urlStack.takeOldest());
        return;
    }
    // Without the dialog nothing else would take the rest: they follow in order, a slice per pass, each added once
    // its package is made (PlannedAdds); the known ones added after their question share one flush of the disk and
    // one save of the store, and each server's stored logins.
    {
        const StoreWriteGroup writes;
        const LoginRound logins;
        size_t taken = 0;
        do
            takeStackEntry(*_urlStack.takeOldest());
        while (!_urlStack.empty() && !linksWait() && !_dialogOpening && ++taken < kStackEntriesPerSlice &&
               std::chrono::steady_clock::now() < sliceEnd);
    }
    if (!_urlStack.empty())
        takeNextSliceLater();
}

void UrlStackFlow::takeNextSliceLater()
{
    _stackSliceWaiting = true;
    _later([this] {
        _stackSliceWaiting = false;
        processUrlStack({});
    });
}

void UrlStackFlow::takeStackEntry(const Dictionary& entry)
{
    if (!ArrivalSupport::isYes(Platform::lookup(entry, "youtube"))) {
        const Platform::Value& url = Platform::lookup(entry, "url");
        if (url.isAbsent())
            return;
        if (_maker.isUrlExist(url.toString())) {
            KavoLogger::debug("processUrlStackHandler %s", redactedParams(entry).c_str());
            addConfirmedTask(entry, url.toString());
            return;
        }
    }
    // The dialog opens in a later pass; without it the link is added with its slice.
    if (ArrivalSupport::showsNewTaskWindow())
        _later([this, entry] { showNewDownloadWindowHandler(entry); });
    else
        showNewDownloadWindowHandler(entry);
}

void UrlStackFlow::addConfirmedTask(const Dictionary& params, const std::string& url)
{
    if (!_maker.alertNeeRedownloadUrl(url))
        return;
    _maker.addTaskNOWindows(params);
}

void UrlStackFlow::pollUrlStack()
{
    if (!_urlStack.empty() && !linksWait())
        processUrlStack({});
}
