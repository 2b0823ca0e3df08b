// The controller's side of usage statistics: the service it owns.
#include "App/AppDelegate.h"

#include "App/Statistics/UsageStatistics.h"
#include "App/Store/TaskStore.h"
#include "Model/Store/KavoTasker.h"

void AppDelegate::initStatistics()
{
    _statistics =
        std::make_unique<UsageStatistics>(prompt(), [this](uint32_t uid) { return _store.tasker().taskWithUID(uid); });
}
