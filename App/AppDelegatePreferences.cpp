// The preferences window's end: what it stored is taken up by the engine, the tags and the timers.
#include "App/AppDelegate.h"

#include "App/Log/KavoLogger.h"
#include "App/Schedule/Scheduler.h"
#include "App/Seams/ModalWindowSide.h"
#include "App/Seams/NewTaskDialogSide.h"
#include "App/Seams/PreferencesSide.h"
#include "App/Session/TaskSession.h"
#include "App/Speed/SpeedControl.h"
#include "App/Statistics/UsageStatistics.h"
#include "App/Store/TaskStore.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Tags/KavoTagger.h"

void AppDelegate::preferencesEditingComplite()
{
    KavoLogger::debug("End Edit Preferences");
    initDownloadEngine();
    _store.tagger().save();
    _store.tagger().resortTags();
    newTaskDialog().reloadTags();
    statistics().initQuenlo();
    _session->restartFailedTasks();
    KavoLogger::debug("Init speed limit scheduller");
    speed().initSpeedSheduler();
    speed().updatedDownloadSpeed();
    scheduler().checkScheduledTasks();
    visibleTasks().reloadTagsTable();
    // The window is still inside its own closing here.
    _later([this] { preferences().releasePrefsWindow(); });
    _environment.dialogs.modalWindows->orderFrontModalWnd();
}
