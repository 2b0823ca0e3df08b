// The door and its queue of arrivals; URLs handed to the application: extension URLs, the schedule helper's wake-up
// and plain URLs; and the work that waits for the end of launch.
#include "App/Intake/UrlIntake.h"

#include "App/Events/SliceTurns.h"
#include "App/Intake/ArrivalSupport.h"
#include "App/Intake/BatchAdding.h"
#include "App/Intake/ExtensionUrl.h"
#include "App/Intake/IntakeKeys.h"
#include "App/Intake/IntakeParts.h"
#include "App/Intake/IntakeReadiness.h"
#include "App/Intake/LinkCookies.h"
#include "App/Intake/LoginRound.h"
#include "App/Intake/NewDownloadDialog.h"
#include "App/Intake/NewTaskMaker.h"
#include "App/Intake/TaskUrl.h"
#include "App/Intake/UrlStackFlow.h"
#include "App/Intake/UrlText.h"
#include "App/Log/KavoLogger.h"
#include "App/Log/RedactedParams.h"
#include "App/Schedule/Scheduler.h"
#include "App/Seams/NewTaskDialogSide.h"
#include "App/Session/TaskSession.h"
#include "Model/Records/StoreWriteGroup.h"
#include "Platform/Debouncer.h"
#include "Platform/MainThread.h"

#include <chrono>
#include <iterator>
#include <memory>
#include <optional>

using Platform::Dictionary;
using namespace std::chrono_literals;

namespace {

// A burst of plain URLs is handled once, this long after the last of them.
constexpr auto kUrlBurst = 200ms;
// Work that waited for launch runs this long after its end.
constexpr auto kAfterLaunch = 2000ms;
// The main thread takes at most this many arrivals before the loop turns again.
constexpr size_t kArrivalsPerSlice = 256;
// An extension URL longer than this is read on a thread of its own: decoding and splitting a page's many thousand
// links (megabytes) would hold the main thread for a long pass.
constexpr size_t kExtensionUrlReadInPass = 64 * 1024;

constexpr std::string_view linkSeparator = "||";

// The routes of a single link, which is added or shown at once.
bool bringsOneLink(Arrival::Route route)
{
    return route == Arrival::Route::Link || route == Arrival::Route::ConfirmedAdd || route == Arrival::Route::SilentAdd;
}

std::vector<std::string> nonEmptyParts(const std::string& text)
{
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t end = text.find(linkSeparator, start);
        std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty())
            parts.push_back(std::move(part));
        if (end == std::string::npos)
            return parts;
        start = end + linkSeparator.size();
    }
}

// The request of an extension URL, a list's links split into an array under "urls". Reads nothing but the text:
// it runs on any thread.
ExtensionUrl::Request readExtensionURL(const std::string& text, Dictionary defaults)
{
    ExtensionUrl::Request request = ExtensionUrl::read(text, std::move(defaults));
    if (const std::string* urls = Platform::lookup(request.params, "urls").asString()) {
        std::vector<std::string> links = nonEmptyParts(*urls);
        // Headers that do not pair with the links are no link's: none goes out.
        if (const std::string* headers = Platform::lookup(request.params, LinkCookies::key).asString()) {
            std::optional<Dictionary> byLink = LinkCookies::paired(links, *headers);
            request.params.erase(std::string(LinkCookies::key));
            if (byLink)
                request.params[std::string(LinkCookies::key)] = std::move(*byLink);
        }
        request.params["urls"] =
            Platform::Array(std::make_move_iterator(links.begin()), std::make_move_iterator(links.end()));
    }
    // Only a list's links have headers of their own.
    if (Platform::lookup(request.params, LinkCookies::key).isString())
        request.params.erase(std::string(LinkCookies::key));
    return request;
}

} // namespace

void UrlIntake::arrive(Arrival arrival)
{
    if (!Platform::MainThread::isMainThread()) {
        _later([this, arrival = std::move(arrival)]() mutable { arrive(std::move(arrival)); });
        return;
    }
    // A text handed over is one event of its own (bursts of them come sliced): taken at once when nothing waits,
    // nor the store's indexes or the tags' rules.
    if (arrival.route == Arrival::Route::Text && _arrivals.empty() && !_takingArrivals && _arrivalsHeld == 0 &&
        IntakeReadiness::isReady(_parts)) {
        admit(arrival);
        return;
    }
    _arrivals.push_back(std::move(arrival));
    scheduleArrivals();
}

void UrlIntake::scheduleArrivals()
{
    if (_arrivalsScheduled || _arrivals.empty())
        return;
    _arrivalsScheduled = true;
    _later([this] { takeArrivals(); });
}

void UrlIntake::takeArrivals()
{
    _arrivalsScheduled = false;
    // Another long work's slice ran in this turn of the loop: this one follows in the next.
    if (!_arrivals.empty() && !_quitting && !SliceTurns::claim(this)) {
        scheduleArrivals();
        return;
    }
    const auto sliceEnd = SliceTurns::sliceEnd();
    // The store's indexes launch has not built yet, and the tags' rules not compiled as they stand, take the slice
    // first: an arrival's first test would build the rest of an index, and its tags compile every rule, in this pass.
    if (!_arrivals.empty() && !_quitting && !IntakeReadiness::getReady(_parts, sliceEnd)) {
        _arrivalsScheduled = true;
        _later([this] { takeArrivals(); });
        return;
    }
    // Links that come one at a time are taken at once: those a slice adds here share one flush of the disk and one
    // save of the store, as a batch's do, and each server's stored logins; silent ones are added once their packages
    // are made (PlannedAdds). Any other arrival (a list, its window) is taken outside the group.
    std::optional<StoreWriteGroup> writes;
    std::optional<LoginRound> logins;
    // Work that holds the arrivals takes them up again when it is done.
    for (size_t taken = 0; !_arrivals.empty() && !_quitting && _arrivalsHeld == 0; ++taken) {
        if (taken == kArrivalsPerSlice || std::chrono::steady_clock::now() >= sliceEnd) {
            _arrivalsScheduled = true;
            _later([this] { takeArrivals(); });
            return;
        }
        Arrival arrival = std::move(_arrivals.front());
        _arrivals.pop_front();
        if (!bringsOneLink(arrival.route)) {
            logins.reset();
            writes.reset();
        } else if (!writes) {
            writes.emplace();
            logins.emplace();
        }
        _takingArrivals = true;
        admit(arrival);
        _takingArrivals = false;
    }
}

void UrlIntake::goOnHoldingArrivals(std::function<void()> work)
{
    ++_arrivalsHeld;
    _later([this, work = std::move(work)] {
        --_arrivalsHeld;
        work();
        scheduleArrivals();
    });
}

void UrlIntake::admit(Arrival& arrival)
{
    Dictionary& params = arrival.params;
    const bool chosen = arrival.route == Arrival::Route::ConfirmedAdd && _dialog->loginOfferedFor(params);
    params.erase(std::string(IntakeKeys::loginChosen));
    if (chosen || (arrival.route == Arrival::Route::Batch && _dialog->isOnList() &&
                   ArrivalSupport::isYes(Platform::lookup(params, "isOk"))))
        params[std::string(IntakeKeys::loginChosen)] = true;

    const bool oneLink = bringsOneLink(arrival.route);
    // A magnet link has an answer of its own further on.
    if (const std::string* url = Platform::lookup(params, "url").asString();
        oneLink && url && !TaskUrl::fromReceivedText(*url).scheme().isEmpty() &&
        !UrlText::beginsWithNoCase(*url, "magnet:") && !checkUrlProtocols(*url))
        return;

    switch (arrival.route) {
    case Arrival::Route::Text:
        openUrlText(std::move(arrival.text));
        break;
    case Arrival::Route::Link:
        if (_stackFlow->linksWait())
            _stackFlow->addToUrlStack(params);
        else
            _stackFlow->showNewDownloadWindowHandler(params);
        break;
    case Arrival::Route::ConfirmedAdd:
        addTaskHandler(params);
        break;
    case Arrival::Route::SilentAdd:
        addTaskNOWindowsHandler(params);
        break;
    case Arrival::Route::List:
        Q_EMIT mainWindowRequested();
        // The list moves on: a copy of many thousand links would cost a pass of its own.
        validateListInSlices(std::move(params), {});
        break;
    case Arrival::Route::Batch:
        _batch->addTasks(std::move(params));
        break;
    }
}

void UrlIntake::OpenURLEvent(std::string text)
{
    arrive({Arrival::Route::Text, {}, std::move(text)});
}

void UrlIntake::openUrlText(std::string text)
{
    if (ExtensionUrl::isExtensionUrl(text)) {
        if (_launched)
            openExtensionURL(std::move(text));
        else
            deferUntilLaunched([this, text] { openExtensionURL(text); });
        return;
    }
    if (UrlText::beginsWithNoCase(text, "rstkp:")) {
        if (_launched)
            _parts.scheduler.runScheduledTasksHandler(false);
        else
            deferUntilLaunched([this] { _parts.scheduler.runScheduledTasksHandler(false); });
        return;
    }
    // A plain URL arrives whole: nothing here adds a tail to it.
    if (const QUrl address = TaskUrl::fromReceivedText(text); !TaskUrl::isDownloadable(address)) {
        KavoLogger::info("left out a handed-over text that is no download address (scheme %s)",
                         TaskUrl::schemeForLog(address).c_str());
        return;
    }
    _stackFlow->addToUrlStack({{"url", text}});
    if (_stackFlow->linksWait())
        return;
    _urlEventDebouncer->arm(kUrlBurst, [this] { _stackFlow->processUrlStack({}); });
}

void UrlIntake::deferUntilLaunched(std::function<void()> work)
{
    _deferredCalls.push_back(std::move(work));
}

void UrlIntake::finishAction()
{
    _later(kAfterLaunch, [this] { runDeferredCalls(); });
}

void UrlIntake::runDeferredCalls()
{
    // What waited for launch waits for the store's indexes and the tags' rules too, as arrivals do.
    if (!_quitting && !IntakeReadiness::getReady(_parts, SliceTurns::sliceEnd())) {
        _later([this] { runDeferredCalls(); });
        return;
    }
    while (!_deferredCalls.empty()) {
        const std::function<void()> work = std::move(_deferredCalls.front());
        _deferredCalls.pop_front();
        work();
    }
    // Plain URLs that came before the store was open waited on the stack.
    _stackFlow->pollUrlStack();
}

void UrlIntake::openExtensionURL(std::string text)
{
    Dictionary defaults = defaultParamsWithDictionary({});
    defaults["sender"] = "Extension";
    if (text.size() <= kExtensionUrlReadInPass) {
        takeExtensionRequest(readExtensionURL(text, std::move(defaults)));
        return;
    }
    ++_arrivalsHeld;
    auto read = [this, text = std::move(text), defaults = std::move(defaults)]() mutable {
        auto request = std::make_shared<ExtensionUrl::Request>(readExtensionURL(text, std::move(defaults)));
        _later([this, request] {
            --_arrivalsHeld;
            if (!_quitting)
                takeExtensionRequest(std::move(*request));
            scheduleArrivals();
        });
    };
    // Replacing the future waits for a reading before this one, which handed its request back first.
    _readAside = std::async(std::launch::async, std::move(read));
}

void UrlIntake::takeExtensionRequest(ExtensionUrl::Request request)
{
    Dictionary& params = request.params;
    if (Platform::lookup(params, "active_app").isAbsent())
        params["active_app"] = "Safari";

    if (const Platform::Array* links = Platform::lookup(params, "urls").asArray()) {
        if (links->empty()) {
            KavoLogger::error("url for download not found");
            return;
        }
        // A list from a page is the person's to choose from, even of one link, unless the dialog shows it anyway.
        const bool list = request.command != ExtensionUrl::downloadCommand && !ArrivalSupport::showsNewTaskWindow();
        if (links->size() > 1 || list) {
            // Moved on, not copied: a page may hand over many thousand links.
            arrive({Arrival::Route::List, std::move(params)});
            return;
        }
        const std::string link = links->front().toString();
        params.erase("urls");
        params["url"] = link;
        if (const std::optional<Dictionary> byLink = LinkCookies::takeFrom(params))
            params["cookie"] = LinkCookies::of(*byLink, link);
    }
    const std::string url = Platform::lookup(params, "url").toString();
    if (url.empty()) {
        KavoLogger::error("url for download not found");
        return;
    }
    if (!checkUrlProtocols(url))
        return;

    if (ArrivalSupport::showsNewTaskWindow()) {
        _stackFlow->addToUrlStack(params);
        if (!newTaskDialog().isOpenNewTaskWindow())
            _stackFlow->processUrlStack({});
        else if (!_launched)
            _later(kAfterLaunch, [this] { _stackFlow->processUrlStack({}); });
        return;
    }
    if (request.command == ExtensionUrl::downloadCommand) {
        bool add = true;
        if (_maker->isUrlExist(url)) {
            KavoLogger::debug("openExtensionURL %s", redactedParams(params).c_str());
            add = _maker->alertNeeRedownloadUrl(url);
        }
        if (add)
            _maker->addTaskNOWindows(params);
    }
    _parts.session.SaveTasks();
}
