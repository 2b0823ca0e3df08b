// The task log: its text tables and the engine's log messages.
#include "App/AppDelegate.h"

#include "App/Events/EngineEventValues.h"
#include "App/Log/TaskLogTexts.h"
#include "App/Session/TaskSession.h"
#include "Model/Records/TaskStates.h"

namespace Key = EventsHandling::Key;
namespace Values = EngineEventValues;

namespace {

} // namespace

// An event whose uid matches no task in the session is dropped, and a missing message text is
// handled as an empty string.
void AppDelegate::protocolLogMsgHandler(const EventsHandling::EngineEvent& event)
{
    const RVUrl::Ptr task = _session->taskWithEventUid(Values::uid(event));
    if (!task)
        return;
    TaskLogTexts::ProtocolItems made = _session->logTexts().protocolItems(int(Values::numberOr(event, Key::type)),
                                                                          int(Values::numberOr(event, Key::orderid)),
                                                                          Values::text(event, Key::msg).value_or(""));
    // Only the items are moved out of made, so wasEmpty can still be read after the loop.
    for (KavoLogItem& item : made.items)
        task->addLogItem(std::move(item));
    // StateFollowUp::none is the value for which AppDelegate::setTaskState neither saves nor
    // updates the task's row.
    if (made.wasEmpty)
        _session->setTaskState(*task, TaskState::downloading, StateFollowUp::none);
}
