// Adding a list of URLs in the background, with a progress window the user can cancel.
#include "App/Intake/BatchAdding.h"

#include "App/Intake/BatchAdder.h"
#include "App/Intake/IntakeParts.h"
#include "App/Intake/NewTaskMaker.h"
#include "App/Intake/PlannedPackages.h"
#include "App/Log/KavoLogger.h"
#include "App/Log/ShownUrl.h"
#include "App/Seams/AddingProgressSide.h"
#include "App/Seams/AppEnvironment.h"
#include "App/Seams/Prompt.h"
#include "App/Session/TaskSession.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/LocalizedStrings.h"

#include <chrono>

using namespace std::chrono_literals;

namespace {

// A list that arrives while another is being added waits this long before it tries again.
constexpr auto kNextBatchRetry = 300ms;

// Only the first "%@" is filled in. A localized text without one is returned unchanged, so the
// question then appears without the address.
std::string knownUrlText(const std::string& url)
{
    std::string format = Platform::localizedStringForKey("LinkInListMessageText2");
    if (const size_t at = format.find("%@"); at != std::string::npos)
        format.replace(at, 2, url);
    return format;
}

} // namespace

BatchAdding::BatchAdding(const IntakeParts& parts, NewTaskMaker& maker) : _parts(parts), _maker(maker) {}

// Does nothing when no list ever arrived, as the adder is made on first use. Otherwise stop()
// returns only after the loop's thread is joined, so no step can run later.
void BatchAdding::quit()
{
    if (_batchAdder)
        _batchAdder->stop();
}

// Defaulted here, not in the header, because the unique_ptr needs the complete BatchAdder to
// delete it.
BatchAdding::~BatchAdding() = default;

Prompt& BatchAdding::prompt() const
{
    return *_parts.environment.prompt;
}

AddingProgressSide& BatchAdding::addingProgress() const
{
    return *_parts.environment.dialogs.addingProgress;
}

// Only binds the steps; no batch starts here. The lambdas capture this object, which owns the
// adder and so outlives it, and the same adder serves later lists.
void BatchAdding::startBatchAdder()
{
    BatchAdder::Steps steps;
    steps.setCount = [this](size_t count) { addingProgress().setAddingProgressCount(count); };
    steps.updateProgress = [this](size_t taken) { addingProgress().updateAddingProgress(taken); };
    // Only the first button ends the batch; any other answer lets the adding go on.
    steps.confirmCancel = [this] {
        return prompt()
                   .ask({PromptStyle::Warning,
                         "msgCancelAdding",
                         Platform::localizedStringForKey("infoCancelAdding"),
                         {"OKButton", "CancelButton"},
                         std::nullopt})
                   .code == PromptAnswer::firstButton;
    };
    steps.deleteAdded = [this](const std::vector<uint32_t>& uids) { deleteAddedTasks(uids); };
    steps.isKnown = [this](const std::string& url, const std::vector<NewTaskPlan>& pending) {
        return _maker.isUrlExist(url, pending);
    };
    steps.askKnown = [this](const std::string& url) {
        KavoLogger::debug("addTasksHandler %s", shownUrl(url).c_str());
        const PromptAnswer answer = prompt().ask({PromptStyle::Warning,
                                                  "LinkInListInformativeText",
                                                  knownUrlText(shownUrl(url)),
                                                  {"OKButton", "CancelButton"},
                                                  "chkUseForAllLinks"});
        // The check box is passed on whichever button was pressed, so a refusal can hold for all
        // later known links too.
        return BatchAdder::KnownUrlAnswer{answer.code == PromptAnswer::firstButton, answer.checked};
    };
    steps.plan = [this](const Platform::Dictionary& params, const std::vector<NewTaskPlan>& pending) {
        return _maker.planNamedTask(params, pending);
    };
    // This step and dropPackage run on the loop's thread, so they are bound without this object,
    // which belongs to the main thread.
    steps.makePackage = PlannedPackages::make;
    steps.addPlanned = [this](NewTaskPlan&& plan) { return _maker.addPlannedTask(std::move(plan)); };
    steps.startsOnceAllAreIn = [this](uint32_t uid) { _parts.session.startLater(uid); };
    steps.dropPackage = PlannedPackages::drop;
    steps.finish = [this] {
        addingProgress().closeAddingProgress();
        _parts.tasker.setAllowCaching(false);
    };
    // The signal follows the start of the tasks and is sent even when the list of uids is empty,
    // so links that wait are not held up by a batch that starts nothing.
    steps.startAndGoOn = [this](const std::vector<uint32_t>& uids) {
        _parts.session.startTasks(uids);
        Q_EMIT batchAdded();
    };
    _batchAdder = std::make_unique<BatchAdder>(std::move(steps));
}

void BatchAdding::addTasks(Platform::Dictionary batch)
{
    if (!_batchAdder)
        startBatchAdder();
    // The batch moves on, not copied: its list may hold a hundred thousand links. A batch refused stays whole.
    if (!_batchAdder->start(std::move(batch))) {
        // The lambda is mutable so that the list can be moved on again at each try. With a batch
        // that runs one second more, the tries at 300, 600 and 900 ms are refused and the one at
        // 1200 ms starts. A refused list opens no window.
        _later(kNextBatchRetry, [this, batch = std::move(batch)]() mutable { addTasks(std::move(batch)); });
        return;
    }
    // The window may run modally until the batch closes it.
    addingProgress().showAddingProgress([this] { cancelAddingAction(); });
}

void BatchAdding::cancelAddingAction()
{
    if (_batchAdder)
        _batchAdder->cancel();
}

// Ends nothing by itself: like the cancel button, it leads to the question before the next entry.
// quit() is the way that does not ask.
void BatchAdding::stopAddingAction()
{
    cancelAddingAction();
}

void BatchAdding::deleteAddedTasks(const std::vector<uint32_t>& uids)
{
    _parts.session.deleteTasks(uids, true);
}

// Tells of the running batch only; a list waiting for its next try does not count.
bool BatchAdding::isAddingTasks() const
{
    return _batchAdder && _batchAdder->isRunning();
}
