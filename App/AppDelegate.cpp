#include "App/AppDelegate.h"

#include "App/EngineEventPump.h"
#include "App/TaskIndex.h"
#include "App/TaskLogTexts.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/Debouncer.h"
#include "Platform/NotificationCenter.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "Platform/ObjectStore/StoreLock.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

AppDelegate::AppDelegate(AppEnvironment environment) : _environment(std::move(environment))
{
    if (!_environment.prompt)
        _environment.prompt = std::make_shared<LoggingPrompt>();
    if (!_environment.windows)
        _environment.windows = std::make_shared<WindowSide>();
    if (!_environment.dialogs)
        _environment.dialogs = std::make_shared<DialogSide>();
}

AppDelegate::~AppDelegate()
{
    // A controller ended without the quit sequence must not be called by later notifications.
    Platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (_tasker)
        SaveTasks();
    // The managers hold the context; they go first.
    _tasker.reset();
    _tagger.reset();
    _context.reset();
}
