// The intake's making: its parts, its outside world, the notifications it observes and the tasks' side it follows;
// and the operations its parts answer for it.
#include "App/Intake/UrlIntake.h"

#include "App/Intake/BatchAdding.h"
#include "App/Intake/IntakeNames.h"
#include "App/Intake/IntakeParts.h"
#include "App/Intake/NewDownloadDialog.h"
#include "App/Intake/NewTaskMaker.h"
#include "App/Intake/TaskImports.h"
#include "App/Intake/UrlStackFlow.h"
#include "App/Seams/AppEnvironment.h"
#include "App/Seams/KeyboardSide.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/Debouncer.h"
#include "Platform/NotificationCenter.h"

// The parts are given the member _parts, not the argument, because they may keep a reference to
// it, as TaskImports does. Members are made in the order the class declares them, so _parts has to
// stay declared before them, and _maker and _dialog before _stackFlow and _batch, which take them
// by reference.
UrlIntake::UrlIntake(IntakeParts parts)
    : _parts(parts),
      _urlEventDebouncer(std::make_unique<Platform::Debouncer>()),
      _maker(std::make_unique<NewTaskMaker>(_parts)),
      _dialog(std::make_unique<NewDownloadDialog>(_parts)),
      _stackFlow(std::make_unique<UrlStackFlow>(_parts, *_maker, *_dialog)),
      _batch(std::make_unique<BatchAdding>(_parts, *_maker)),
      _imports(std::make_unique<TaskImports>(_parts))
{
    // The parts' signals are passed on as the intake's own, so a listener connects to the intake
    // alone.
    connect(_maker.get(), &NewTaskMaker::mainWindowRequested, this, &UrlIntake::mainWindowRequested);
    connect(_maker.get(), &NewTaskMaker::stateFilterRequested, this, &UrlIntake::stateFilterRequested);
    connect(_maker.get(), &NewTaskMaker::taskAdded, this, &UrlIntake::taskAdded);
    connect(_dialog.get(), &NewDownloadDialog::mainWindowRequested, this, &UrlIntake::mainWindowRequested);
    connect(_stackFlow.get(), &UrlStackFlow::mainWindowRequested, this, &UrlIntake::mainWindowRequested);
    // The links that waited for the batch.
    connect(_batch.get(), &BatchAdding::batchAdded, _later.context(), [this] { _stackFlow->processUrlStack({}); });
    // Comes last, when every part a notification may lead to exists.
    addObservers();
}

UrlIntake::~UrlIntake()
{
    // The same key as in addObservers; it goes first, while the members a handler would use are
    // still alive.
    Platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// This and the three operations below follow pointers without a test: the environment must have
// them set before they are called.
Prompt& UrlIntake::prompt() const
{
    return *_parts.environment.prompt;
}

KeyboardSide& UrlIntake::keyboard() const
{
    return *_parts.environment.keyboard;
}

NewTaskDialogSide& UrlIntake::newTaskDialog() const
{
    return *_parts.environment.dialogs.newTask;
}

UrlListSide& UrlIntake::urlList() const
{
    return *_parts.environment.dialogs.urlList;
}

void UrlIntake::addObservers()
{
    // Posters may be on any thread: each handler runs in a later pass of the main loop, unless the intake has
    // ended by then.
    auto& center = Platform::NotificationCenter::defaultCenter();
    center.addObserver(
        this, [this](const Platform::Notification& notification) { addTaskNOWindowsNotification(notification); },
        KavoAddNewDownloadTaskNoWindowNotification);
}

void UrlIntake::launchFinished()
{
    // Set before the deferred work is scheduled: an extension URL that arrives from here on is
    // opened directly, while those that waited run 2000 ms later.
    _launched = true;
    finishAction();
}

void UrlIntake::quit()
{
    // Set before the batch ends, so that arrivals still queued are not taken; takeArrivals looks
    // at it before each one.
    _quitting = true;
    _batch->quit();
}

void UrlIntake::dialogFreed()
{
    // The empty value names no next link; the end of a batch sets the stack going in the same way.
    _stackFlow->processUrlStack({});
}

void UrlIntake::openFiles(const std::vector<std::string>& paths)
{
    _imports->openFiles(paths);
}

void UrlIntake::openKavoFileWithPath(const std::string& path)
{
    _imports->openKavoFileWithPath(path);
}

void UrlIntake::createTaskWithDict(const Platform::Dictionary& attributes)
{
    _imports->createTaskWithDict(attributes);
}

bool UrlIntake::isAddingTasks() const
{
    return _batch->isAddingTasks();
}

void UrlIntake::processUrlStack(const Platform::Value& next)
{
    _stackFlow->processUrlStack(next);
}

void UrlIntake::processUrlStackHandler()
{
    _stackFlow->processUrlStackHandler();
}

const UrlStack& UrlIntake::urlStack() const
{
    return _stackFlow->urlStack();
}

void UrlIntake::pollUrlStack()
{
    _stackFlow->pollUrlStack();
}
