// The task log: the engine's log messages in the task's log.
#include "App/Session/TaskSession.h"

#include "App/Events/EngineEventValues.h"
#include "App/Log/TaskLogTexts.h"
#include "Model/Records/TaskStates.h"

namespace Key = EventsHandling::Key;
namespace Values = EngineEventValues;

// An event whose uid matches no task is dropped, and one without a text is passed on with an empty
// string in its place.
void TaskSession::protocolLogMsgHandler(const EventsHandling::EngineEvent& event)
{
    const RVUrl::Ptr task = taskWithEventUid(Values::uid(event));
    if (!task)
        return;
    TaskLogTexts::ProtocolItems made =
        logTexts().protocolItems(int(Values::numberOr(event, Key::type)), int(Values::numberOr(event, Key::orderid)),
                                 Values::text(event, Key::msg).value_or(""));
    // The items are moved out, so made.items must not be read after this loop; wasEmpty is a
    // separate member and still holds.
    for (KavoLogItem& item : made.items)
        task->addLogItem(std::move(item));
    if (made.wasEmpty)
        setTaskState(*task, TaskState::downloading, StateFollowUp::none);
}
