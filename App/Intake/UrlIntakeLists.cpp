// Lists of links: from extensions and scripts, several pasted or dropped lines, the Services entry and the main
// window's add field; and what a drop on a window does.
#include "App/Intake/UrlIntake.h"

#include "App/Intake/ArrivalSupport.h"
#include "App/Intake/ChosenLinks.h"
#include "App/Intake/DropDecision.h"
#include "App/Intake/IntakeParts.h"
#include "App/Intake/LinkCookies.h"
#include "App/Intake/NewDownloadDialog.h"
#include "App/Intake/NewTaskMaker.h"
#include "App/Intake/TaskImports.h"
#include "App/Intake/UrlLists.h"
#include "App/Intake/UrlStackFlow.h"
#include "App/Intake/UrlText.h"
#include "App/Log/KavoLogger.h"
#include "App/Seams/KeyboardSide.h"
#include "App/Seams/Prompt.h"
#include "App/Seams/UrlListSide.h"
#include "App/Session/TaskSession.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/LocalizedStrings.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>

using Platform::Dictionary;
using namespace std::chrono_literals;

namespace {

// A dropped text goes the Services way once the drop has ended.
constexpr auto kDroppedTextDelay = 300ms;
// A list's links are read this many at a time.
constexpr size_t kLinksPerSlice = 2048;

void alertInvalidList(Prompt& prompt)
{
    prompt.ask({PromptStyle::Warning,
                "errNewTaskInvalidInput",
                Platform::localizedStringForKey("errNewTaskInvalidURL"),
                {"OKButton"},
                std::nullopt});
}

// The links read already (and their titles) taken out of the list under the key, before its last slice; the rest
// goes on under "urls".
void dropRead(Dictionary& params, const std::string& key, size_t read)
{
    Platform::Array links = std::move(*params[key].asArray());
    params.erase(key);
    links.erase(links.begin(), links.begin() + std::ptrdiff_t(read));
    params["urls"] = std::move(links);
    Platform::Array* titles = params["titles"].asArray();
    if (!titles) {
        params["titles"] = Platform::Array{};
        return;
    }
    titles->erase(titles->begin(), titles->begin() + std::ptrdiff_t(std::min(titles->size(), read)));
}

} // namespace

void UrlIntake::addFileListHandler(const Dictionary& params)
{
    validateListInSlices(params, {});
}

// A list of any length is read a slice of links at a time, with a pass of the main loop between. A slice never
// holds a lone link: the reader takes one element as several joined by "||". The list stays where it came, `read`
// counting the links read so far: only a slice's own are copied, and the last slice's drop those before it once.
void UrlIntake::validateListInSlices(Dictionary params, Platform::Array entries, size_t read)
{
    const std::string key = Platform::lookup(params, "urls").isAbsent() ? "" : "urls";
    const Platform::Array* all = Platform::lookup(params, key).asArray();
    if (!all || all->size() - read <= kLinksPerSlice + 1) {
        if (read > 0)
            dropRead(params, key, read);
        Platform::Array last = UrlLists::validateFileList(params);
        entries.insert(entries.end(), std::make_move_iterator(last.begin()), std::make_move_iterator(last.end()));
        offerList(params, std::move(entries));
        return;
    }
    Dictionary slice;
    // The links' own cookies are not read here: copied into every slice, they would cost a pass over them each.
    for (const auto& [name, value] : params)
        if (name != key && name != "titles" && name != LinkCookies::key)
            slice.emplace(name, value);
    slice["urls"] =
        Platform::Array(all->begin() + std::ptrdiff_t(read), all->begin() + std::ptrdiff_t(read + kLinksPerSlice));
    Platform::Array titles;
    if (const Platform::Array* given = Platform::lookup(params, "titles").asArray(); given && given->size() > read)
        titles.assign(given->begin() + std::ptrdiff_t(read),
                      given->begin() + std::ptrdiff_t(std::min(given->size(), read + kLinksPerSlice)));
    slice["titles"] = std::move(titles);
    Platform::Array taken = UrlLists::validateFileList(slice);
    entries.insert(entries.end(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));

    // What arrives meanwhile waits: a short list behind would be offered first.
    goOnHoldingArrivals([this, params = std::move(params), entries = std::move(entries), read]() mutable {
        if (!_quitting)
            validateListInSlices(std::move(params), std::move(entries), read + kLinksPerSlice);
    });
}

void UrlIntake::offerList(const Dictionary& params, Platform::Array entries)
{
    // Any web page can open the browser scheme: what it sends as a list is shown as one, even with one link left.
    const bool fromPage = Platform::lookup(params, "sender").toString() == "Extension";
    if (entries.size() == 1 && !fromPage) {
        Dictionary single = params;
        single["url"] = UrlText::trimmed(entries.front()["url"].toString());
        arrive({Arrival::Route::Link, std::move(single)});
        return;
    }
    if (entries.empty()) {
        alertInvalidList(prompt());
        return;
    }
    _stackFlow->listWindowShown();
    std::optional<UrlListSide::UrlListChoice> choice =
        urlList().runUrlList(std::move(entries), Platform::lookup(params, "referrer").toString());
    if (!choice) {
        listWindowClosed();
        return;
    }
    takeChosenLinks(params, std::make_shared<ChosenLinks>(std::move(choice->validUrlList)),
                    std::move(choice->referrer));
}

void UrlIntake::takeChosenLinks(Dictionary params, std::shared_ptr<ChosenLinks> chosen, std::string referrer)
{
    const bool read = chosen->readSlice();
    if (!read && !_quitting) {
        // What arrives meanwhile waits behind the list, as while it was read in.
        goOnHoldingArrivals(
            [this, params = std::move(params), chosen = std::move(chosen), referrer = std::move(referrer)]() mutable {
                takeChosenLinks(std::move(params), std::move(chosen), std::move(referrer));
            });
        return;
    }
    listWindowClosed();
    if (read)
        addChosenLinks(params, chosen->take(), referrer);
}

void UrlIntake::listWindowClosed()
{
    _stackFlow->listWindowClosed();
    // Links that came while the window showed are offered after it, whatever the person answered; a dialog the
    // answer opens below takes them at its end.
    if (!_stackFlow->urlStack().empty())
        _later([this] { _stackFlow->processUrlStack({}); });
}

void UrlIntake::addChosenLinks(const Dictionary& params, std::vector<std::string> urls, const std::string& referrer)
{
    if (ArrivalSupport::showsNewTaskWindow()) {
        if (urls.empty())
            return;
        // The one link the dialog shows waits on the stack and is offered again after the list.
        if (const std::optional<Dictionary> shown = _dialog->shownLink())
            _stackFlow->addOldest(*shown);
        _dialog->showList(urls, referrer, Platform::lookup(params, "cookie"),
                          Platform::lookup(params, LinkCookies::key));
        return;
    }
    Dictionary batch = defaultParamsWithDictionary(params);
    batch["urls"] = Platform::Array(std::make_move_iterator(urls.begin()), std::make_move_iterator(urls.end()));
    if (Platform::lookup(batch, "startType").isAbsent())
        batch["startType"] = 1;
    arrive({Arrival::Route::Batch, std::move(batch)});
}

std::optional<std::vector<std::string>> UrlIntake::excludeMagnets(const std::vector<std::string>& lines)
{
    UrlLists::WebLines web = UrlLists::excludeMagnets(lines);
    if (web.onlyMagnets) {
        _maker->alertMagnetUnsupported();
        return std::nullopt;
    }
    return std::move(web.kept);
}

bool UrlIntake::onURLGrag(const std::string& text)
{
    const std::optional<std::vector<std::string>> kept = excludeMagnets(UrlLists::lines(text));
    if (!kept || kept->empty())
        return false;
    KavoLogger::debug("onURLGrag %zu links", kept->size());
    Q_EMIT mainWindowRequested();
    arrive({Arrival::Route::List, {{"urls", Platform::Array(kept->begin(), kept->end())}}});
    return true;
}

void UrlIntake::openServiceURL(const std::string& text)
{
    KavoLogger::debug("openServiceURL %zu bytes", text.size());
    onURLGrag(text);
}

void UrlIntake::addTaskAction(const std::string& text)
{
    const UrlLists::AddFieldChoice choice = UrlLists::chooseAddFieldRoute(text);
    if (choice.route == UrlLists::AddFieldChoice::Route::List) {
        onURLGrag(choice.text);
        return;
    }
    if (choice.route == UrlLists::AddFieldChoice::Route::Dialog || keyboard().isOptionKeyHeld()) {
        // Given an empty address the dialog opens empty: Return never takes what the clipboard holds.
        _dialog->showAddEditFrame(std::string());
        return;
    }
    std::optional<Platform::Dictionary> params = _parts.tasker.createNewTask(choice.text, _parts.tagger.selectedTags());
    if (!params)
        return;
    arrive({Arrival::Route::ConfirmedAdd, std::move(*params)});
    _parts.session.SaveTasks();
}

bool UrlIntake::draggingEntered(const QMimeData& data)
{
    Q_EMIT mainWindowRequested();
    return DropDecision::acceptsDrag(data);
}

bool UrlIntake::performDragOperation(const QMimeData& data)
{
    const DropDecision::Drop drop = DropDecision::performDragOperation(data);
    switch (drop.action) {
    case DropDecision::Drop::Action::OpenPackage:
        _imports->openKavoFileWithPath(drop.paths.front());
        break;
    case DropDecision::Drop::Action::OpenFiles:
        _imports->openFiles(drop.paths);
        break;
    case DropDecision::Drop::Action::ServiceText:
        _later(kDroppedTextDelay, [this, text = drop.text] { openServiceURL(text); });
        break;
    case DropDecision::Drop::Action::None:
        break;
    }
    return drop.accepted;
}

int UrlIntake::draggingSessionSourceOperationMask() const
{
    return DropDecision::sourceOperationMask;
}
