// The task log: the texts, and the engine's log messages in the task's log.
#include "App/Session/TaskLogMessages.h"

#include "App/Events/EngineEventValues.h"
#include "App/Log/TaskLogTexts.h"
#include "App/Session/TaskSession.h"
#include "Model/Records/TaskStates.h"

namespace Key = EventsHandling::Key;
namespace Values = EngineEventValues;

TaskLogMessages::TaskLogMessages(TaskSession& session) : _session(session) {}

TaskLogMessages::~TaskLogMessages() = default;

void TaskLogMessages::initMsgDict()
{
    _logTexts = std::make_unique<TaskLogTexts>();
}

void TaskLogMessages::protocolLogMsgHandler(const EventsHandling::EngineEvent& event)
{
    const RVUrl::Ptr task = _session.taskWithEventUid(Values::uid(event));
    if (!task)
        return;
    TaskLogTexts::ProtocolItems made =
        logTexts().protocolItems(int(Values::numberOr(event, Key::type)), int(Values::numberOr(event, Key::orderid)),
                                 Values::text(event, Key::msg).value_or(""));
    for (KavoLogItem& item : made.items)
        task->addLogItem(std::move(item));
    if (made.wasEmpty)
        _session.setTaskState(*task, TaskState::downloading, StateFollowUp::none);
}
