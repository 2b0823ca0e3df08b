// The task log: the texts, and the engine's log messages in the task's log.
#include "App/Session/TaskLogMessages.h"

#include "App/Events/EngineEventValues.h"
#include "App/Log/TaskLogTexts.h"
#include "App/Session/TaskSession.h"
#include "Model/Records/TaskStates.h"

#include <functional>
#include <vector>

namespace Key = EventsHandling::Key;
namespace Values = EngineEventValues;

namespace {

// The lines' types and texts, times left out: what makes two runs the same.
size_t hashOfLines(const std::vector<KavoLogItem>& items)
{
    // The separators keep field borders in the hash: without them type 1 with text "2x" and type
    // 12 with text "x" would both give "12x".
    std::string all;
    for (const KavoLogItem& item : items) {
        all += std::to_string(item.type());
        all += '\x1f';
        all += item.message();
        all += '\x1e';
    }
    return std::hash<std::string>{}(all);
}

} // namespace

TaskLogMessages::TaskLogMessages(TaskSession& session) : _session(session) {}

// Defined here, where TaskLogTexts is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
TaskLogMessages::~TaskLogMessages() = default;

void TaskLogMessages::initMsgDict()
{
    // logTexts() dereferences this pointer unchecked, so this must run before the first message or
    // failed run is handled.
    _logTexts = std::make_unique<TaskLogTexts>();
}

void TaskLogMessages::protocolLogMsgHandler(const EventsHandling::EngineEvent& event)
{
    const RVUrl::Ptr task = _session.taskWithEventUid(Values::uid(event));
    // An event whose uid finds no task is dropped.
    if (!task)
        return;
    TaskLogTexts::ProtocolItems made =
        logTexts().protocolItems(int(Values::numberOr(event, Key::type)), int(Values::numberOr(event, Key::orderid)),
                                 Values::text(event, Key::msg).value_or(""));
    for (KavoLogItem& item : made.items)
        task->addLogItem(std::move(item));
    // With no follow-up the state is neither saved nor announced here, though setTaskState still
    // withdraws the task's open questions.
    if (made.wasEmpty)
        _session.setTaskState(*task, TaskState::downloading, StateFollowUp::none);
}

void TaskLogMessages::addFailedRun(RVUrl& task, const EventsHandling::EngineEvent& event,
                                   std::optional<KavoLogItem> errorItem)
{
    // The run is gathered here first, because it must be hashed whole before deciding whether its
    // lines enter the log.
    std::vector<KavoLogItem> items;
    items.push_back(logTexts().taskItem(TaskLogTexts::TaskStart));
    if (const EventsHandling::EngineArray* lines = Values::array(event, Key::lines)) {
        for (const EventsHandling::EngineDictionary& line : *lines) {
            const EventsHandling::EngineValue* msg = Values::find(line, Key::msg);
            // A msg that is missing or not a string counts as empty text; the line is still
            // converted.
            const std::string* text = msg ? std::get_if<std::string>(msg) : nullptr;
            TaskLogTexts::ProtocolItems made =
                logTexts().protocolItems(int(Values::entryNumber(line, Key::type)),
                                         int(Values::entryNumber(line, Key::orderid)), text ? *text : std::string());
            for (KavoLogItem& item : made.items)
                items.push_back(std::move(item));
        }
    }
    items.push_back(logTexts().threadCompletedItem(int(Values::numberOr(event, Key::order)) + 1));
    if (!errorItem) {
        forgetRuns(task.uidValue());
        for (KavoLogItem& item : items)
            task.addLogItem(std::move(item));
        return;
    }
    // Set before the repeat check, so a repeated run updates the error line too.
    task.setErrorLine(errorItem->message());
    items.push_back(*errorItem);
    // The error item is already among the lines, so the same run ending in another error is not a
    // repeat.
    const size_t lines = hashOfLines(items);
    FailedRunMark& mark = _lastFailedRuns[task.uidValue()];
    const std::vector<KavoLogItem>& log = task.downloadLog();
    // Only while the log still ends with the line this fold wrote last: any other line starts a run afresh.
    if (mark.lines == lines && !log.empty() && log.back().message() == mark.lastLine) {
        // Three equal runs in a row: the first logs its lines with repeats 0, the second adds a
        // line counted 1, the third replaces that line with one counted 2.
        KavoLogItem again = TaskLogTexts::repeatedRunItem(*errorItem, ++mark.repeats);
        // Taken before the item is moved away; the next run compares the log's end with it.
        mark.lastLine = again.message();
        if (mark.repeats == 1)
            task.addLogItem(std::move(again));
        else
            task.replaceLastLogItem(std::move(again));
        return;
    }
    mark = {lines, 0, errorItem->message()};
    for (KavoLogItem& item : items)
        task.addLogItem(std::move(item));
}
