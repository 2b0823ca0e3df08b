// The intake's making: its outside world, the notifications it observes and the tasks' side it follows.
#include "App/Intake/UrlIntake.h"

#include "App/Intake/ArrivalNames.h"
#include "App/Intake/BatchAdder.h"
#include "App/Intake/IntakeNames.h"
#include "App/Intake/UrlStack.h"
#include "App/Seams/AppEnvironment.h"
#include "App/Seams/IntakeTasks.h"
#include "App/Seams/KeyboardSide.h"
#include "App/Seams/ModalWindowSide.h"
#include "App/Seams/PasteboardSide.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/Debouncer.h"
#include "Platform/NotificationCenter.h"

UrlIntake::UrlIntake(IntakeTasks& tasks)
    : _tasks(tasks),
      _urlStack(std::make_unique<UrlStack>()),
      _urlEventDebouncer(std::make_unique<Platform::Debouncer>()),
      _urlStackDebouncer(std::make_unique<Platform::Debouncer>()),
      _openFilesDebouncer(std::make_unique<Platform::Debouncer>()),
      _filterAfterKnownUrl(std::make_unique<Platform::Debouncer>())
{
    addObservers();
    followTasks();
}

UrlIntake::~UrlIntake()
{
    Platform::NotificationCenter::defaultCenter().removeObserver(this);
}

Prompt& UrlIntake::prompt() const
{
    return *_tasks.environment().prompt;
}

ModalWindowSide& UrlIntake::modalWindows() const
{
    return *_tasks.environment().dialogs.modalWindows;
}

PasteboardSide& UrlIntake::pasteboard() const
{
    return *_tasks.environment().pasteboard;
}

KeyboardSide& UrlIntake::keyboard() const
{
    return *_tasks.environment().keyboard;
}

NewTaskDialogSide& UrlIntake::newTaskDialog() const
{
    return *_tasks.environment().dialogs.newTask;
}

UrlListSide& UrlIntake::urlList() const
{
    return *_tasks.environment().dialogs.urlList;
}

AddingProgressSide& UrlIntake::addingProgress() const
{
    return *_tasks.environment().dialogs.addingProgress;
}

CredentialSide& UrlIntake::credentials() const
{
    return *_tasks.environment().dialogs.credentials;
}

void UrlIntake::addObservers()
{
    // Posters may be on any thread: each handler runs in a later pass of the main loop, unless the intake has
    // ended by then.
    auto& center = Platform::NotificationCenter::defaultCenter();
    center.addObserver(
        this, [this](const Platform::Notification& notification) { addTaskNOWindowsNotification(notification); },
        KavoAddNewDownloadTaskNoWindowNotification);
    center.addObserver(
        this, [this](const Platform::Notification& notification) { addTask(notification); },
        KavoAddedNewDownloadTaskNotification);
    center.addObserver(
        this, [this](const Platform::Notification& notification) { showNewDownloadWindow(notification); },
        KavoAddNewDownloadTaskNotification);
    // A list may hold many thousand links: taken, not copied.
    center.addTakingObserver(
        this, [this](Platform::Notification&& notification) { addFilesList(std::move(notification)); },
        AddFileListNotification);
    center.addTakingObserver(
        this,
        [this](Platform::Notification&& notification) {
            arrive({Arrival::Route::Batch, std::move(notification.userInfo)});
        },
        KavoAddedNewDownloadTasksNotification);
}

void UrlIntake::followTasks()
{
    QObject* context = _later.context();
    QObject::connect(&_tasks, &IntakeTasks::launchFinished, context, [this] { finishAction(); });
    // The URLs that waited for the dialog.
    QObject::connect(&_tasks, &IntakeTasks::editFinished, context, [this] { processUrlStack({}); });
    QObject::connect(&_tasks, &IntakeTasks::downloadFinished, context, [this] { processUrlStack({}); });
    QObject::connect(&_tasks, &IntakeTasks::newDownloadAsked, context, [this] { showAddEditFrame({}); });
    // A batch still adding ends before the store and the engine go.
    QObject::connect(&_tasks, &IntakeTasks::quitting, context, [this] {
        if (_batchAdder)
            _batchAdder->stop();
    });
}

void UrlIntake::reloadTagsOrFollowNewTasks()
{
    if (!_tasks.visibleTasks().reloadTagsTable())
        _tasks.visibleTasks().followNewTasks();
}
