#include "App/AppDelegate.h"

#include "App/Completion/CompletionCountdown.h"
#include "App/Events/EngineEventPump.h"
#include "App/Events/TaskIndex.h"
#include "App/Intake/BatchAdder.h"
#include "App/Intake/UrlStack.h"
#include "App/Log/TaskLogTexts.h"
#include "App/Schedule/Scheduler.h"
#include "App/Seams/DialogSide.h"
#include "App/Seams/Prompt.h"
#include "App/Seams/TickSource.h"
#include "App/Seams/WindowSide.h"
#include "App/Speed/SpeedControl.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/Debouncer.h"
#include "Platform/NotificationCenter.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "Platform/ObjectStore/StoreLock.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

AppDelegate::AppDelegate(AppEnvironment environment)
    : _environment(std::move(environment)),
      _urlStack(std::make_unique<UrlStack>()),
      _urlEventDebouncer(std::make_unique<Platform::Debouncer>()),
      _urlStackDebouncer(std::make_unique<Platform::Debouncer>()),
      _openFilesDebouncer(std::make_unique<Platform::Debouncer>())
{
    if (!_environment.prompt)
        _environment.prompt = std::make_shared<LoggingPrompt>();
    if (!_environment.windows)
        _environment.windows = std::make_shared<WindowSide>();
    if (!_environment.dialogs)
        _environment.dialogs = std::make_shared<DialogSide>();
    if (!_environment.desktop)
        _environment.desktop = std::make_shared<DesktopSide>();
    if (!_environment.ticks)
        _environment.ticks = std::make_shared<TickSource>();
    initCompletionActions();
    initStatistics();
    initSpeedControl();
    initScheduler();
}

AppDelegate::~AppDelegate()
{
    // Observers that act at once must not outlive the controller (it may end without quitting).
    Platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (_tasker)
        SaveTasks();
    // The managers hold the context; they go first.
    _tasker.reset();
    _tagger.reset();
    _context.reset();
}
