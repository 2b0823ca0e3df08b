#pragma once
// The schedule helper as a program beside Kavo: its login item, and its start at launch.

#include "Platform/LoginItem.h"

namespace ScheduleHelperProgram {

// The login item of the helper installed beside Kavo, on the session bus.
Platform::LoginItem loginItem();
// The login item on or off; called at launch and by the preferences. A refusal is logged.
void enableHelperStatic(bool enable);

// With the scheduler on, starts the helper unless one runs: the login item starts it at the next login only,
// and only where the desktop runs autostart entries. Main thread.
void startIfScheduled();

} // namespace ScheduleHelperProgram
