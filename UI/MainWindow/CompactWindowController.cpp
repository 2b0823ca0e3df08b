/*
 * Builds the compact window in code, fills it from a cached list of task ids with their weak
 * records, and turns clicks, keys and drops into calls on the seams. The constructor leaves the
 * window in its empty state; the usual order is then setActiveTasks and initView, which drops the
 * cache so that tasksArray fetches a new list. Stepping runs through changeVisibleTask to
 * updateTask, which gets the record from currentTask and hands it to showStateMess and then
 * changeTaskState. _currentIndex and _currentUID must agree with the cached list, or currentTask
 * answers null.
 */
#include "UI/MainWindow/CompactWindowController.h"

#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "UI/Controls/ElidedLabel.h"
#include "UI/Controls/FrameAutosave.h"
#include "UI/Controls/HelpButton.h"
#include "UI/Controls/ImageStore.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/ProgramInfo.h"
#include "UI/Controls/ProgressViews.h"
#include "UI/Controls/RVCompactWindow.h"
#include "UI/Controls/TitleBarButton.h"
#include "UI/MainWindow/UrlDrops.h"
#include "UI/MainWindow/WindowCentering.h"

#include <QtCore/QLocale>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QPushButton>

#include <algorithm>

namespace {

constexpr int windowWidth = 340;
constexpr int windowHeight = 64;

QString qtext(const std::string& text)
{
    return QString::fromStdString(text);
}

KavoElidedLabel* makeLabel(QWidget* parent, int pixelSize, bool bold)
{
    auto* label = new KavoElidedLabel(parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// The button is 4 pixels larger than its icon each way, so an icon of 24 sits in a 28 by 28 button
// with 2 pixels around it.
QPushButton* makeImageButton(QWidget* parent, const char* image, int size)
{
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    // The window keeps the keyboard, so that the arrow keys always step.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(size + 4, size + 4);
    button->setIconSize(QSize(size, size));
    button->setIcon(ImageStore::named(image, QSize(size, size)));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    return button;
}

// The pressed and rollover pictures are found by suffix: "close" also needs "close-pressed" and
// "close-rollover" in the image store.
TitleBarButton* makeWindowButton(QWidget* parent, const QString& image)
{
    auto* button = new TitleBarButton(QStringLiteral("compact"), parent);
    button->setImages(image, image + "-pressed", image + "-rollover", QStringLiteral("disable"),
                      QStringLiteral("disable"));
    return button;
}

// In these states showStateMess replaces the state and sizes with the newest log message, which
// tells why the task stopped.
bool showsLastLogLine(int state)
{
    return state == TaskState::resumableError || state == TaskState::tooManyErrors || state == TaskState::failed;
}

} // namespace

// The order matters: windowDidLoad works on the window and labels that buildWindow creates.
CompactWindowController::CompactWindowController(Seams seams) : _seams(std::move(seams))
{
    buildWindow();
    windowDidLoad();
}

CompactWindowController::~CompactWindowController()
{
    // The router is told first, so that it no longer holds this responder while the window is
    // being torn down.
    ActionRouter::setWindowController(_window.get(), nullptr);
    // While this is whole: the window's last events still reach its filter.
    _window.reset();
}

QWidget* CompactWindowController::window() const
{
    return _window.get();
}

QAbstractButton* CompactWindowController::btnClose() const
{
    return _btnClose;
}

QAbstractButton* CompactWindowController::btnHelp() const
{
    return _btnHelp;
}

bool CompactWindowController::respondsToAction(StandardAction action) const
{
    return action == StandardAction::performClose;
}

// Closing goes through QWidget::close, as the close button does, so both reach the Close case of
// handleWindowEvent, which saves the frame.
void CompactWindowController::performAction(StandardAction action, QObject*)
{
    if (action == StandardAction::performClose)
        _window->close();
}

// Creates the widgets, lays them out and wires them. The controls are children of the background,
// which belongs to the window, so the raw pointers kept in the members are valid just as long as
// _window is.
void CompactWindowController::buildWindow()
{
    _window = std::make_unique<RVCompactWindow>();
    _window->setWindowTitle(QStringLiteral("Kavo"));
    // Minimum and maximum share the height of 64, so the user can change only the width, between
    // 240 and 720.
    _window->setMinimumSize(240, windowHeight);
    _window->setMaximumSize(720, windowHeight);
    _window->resize(windowWidth, windowHeight);
    auto* background = new RVCompactView(_window.get());
    auto* outer = new QVBoxLayout(_window.get());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);

    _btnClose = makeWindowButton(background, QStringLiteral("close"));
    _btnFullWindow = makeWindowButton(background, QStringLiteral("zoom"));
    _btnChangeState = makeImageButton(background, "CompactBtnStart", 24);
    _btnUp = makeImageButton(background, "up", 12);
    _btnDown = makeImageButton(background, "down", 12);
    _btnHelp = new KavoHelpButton(background);
    _lblFileName = makeLabel(background, 12, true);
    _lblFileSize = makeLabel(background, 11, false);
    _lblProgress = makeLabel(background, 12, false);
    _progress = new KavoProgress(background);
    _progress->setFixedHeight(4);

    auto* windowButtons = new QVBoxLayout;
    windowButtons->setSpacing(4);
    windowButtons->addWidget(_btnClose);
    windowButtons->addWidget(_btnFullWindow);
    windowButtons->addStretch();
    // The message takes the place of the task's lines.
    auto* task = new QGridLayout;
    task->setVerticalSpacing(2);
    task->addWidget(_lblFileName, 0, 0);
    task->addWidget(_lblFileSize, 1, 0);
    task->addWidget(_progress, 2, 0);
    // Spans all three rows of the only column, the same cells as name, size line and bar. The
    // message and the task's lines must therefore not show together; initView and updateTask hide
    // or clear one for the other.
    task->addWidget(_lblProgress, 0, 0, 3, 1);
    auto* steps = new QVBoxLayout;
    steps->setSpacing(0);
    steps->addWidget(_btnUp);
    steps->addWidget(_btnDown);
    auto* row = new QHBoxLayout(background);
    row->setContentsMargins(8, 6, 6, 6);
    row->setSpacing(8);
    row->addLayout(windowButtons);
    row->addWidget(_btnChangeState, 0, Qt::AlignVCenter);
    // Stretch 1 gives the task's lines all the spare width when the window is widened; the buttons
    // keep their size.
    row->addLayout(task, 1);
    row->addLayout(steps);
    row->addWidget(_btnHelp, 0, Qt::AlignVCenter);

    connect(_btnClose, &QAbstractButton::clicked, _window.get(), &QWidget::close);
    connect(_btnFullWindow, &QAbstractButton::clicked, this, &CompactWindowController::switchFullWindow);
    connect(_btnChangeState, &QAbstractButton::clicked, this, &CompactWindowController::changeState);
    connect(_btnUp, &QAbstractButton::clicked, this, &CompactWindowController::prevVisibleTask);
    connect(_btnDown, &QAbstractButton::clicked, this, &CompactWindowController::nextVisibleTask);
    connect(_btnHelp, &QAbstractButton::clicked, this, [] { ProgramInfo::showHelpAction(); });
    ActionRouter::setWindowController(_window.get(), this);
    // Its own Close shortcut: the menu bar stays with the main window, which is away.
    _window->addAction(
        ActionRouter::createAction(StandardAction::performClose, Localized::text("menuClose"), _window.get()));
    // Installed last, when the members that eventFilter compares against are set. A newly watched
    // object needs its own branch there, or it is treated as the background and drags the window.
    for (QObject* watched :
         std::initializer_list<QObject*>{_window.get(), background, _btnChangeState, _btnClose, _btnFullWindow})
        watched->installEventFilter(this);
}

// Gives the window its first frame and the empty state, since no task provider is set yet. The
// window is centered only when there is no saved frame to restore.
void CompactWindowController::windowDidLoad()
{
    if (!FrameAutosave::restoreFrame(_window.get(), FrameAutosave::KavoCompactWindow))
        centerWindow(_window.get());
    _lblProgress->setText(Localized::text("EmptyTasksList"));
    _lblProgress->setAlignment(Qt::AlignCenter);
    _lblFileName->clear();
    _lblFileSize->clear();
    _btnChangeState->hide();
    _lblProgress->show();
    _window->setAcceptDrops(true);
}

// Raising only changes the stacking order; activating is what asks for the keyboard, which the
// arrow keys need.
void CompactWindowController::showWindow()
{
    _window->show();
    _window->raise();
    _window->activateWindow();
}

// Returns the cached list, or builds it on the first call after initView dropped it. The reference
// holds until the next initView, which destroys the vector behind it.
const std::vector<uint32_t>& CompactWindowController::tasksArray()
{
    if (_visibleTasks)
        return *_visibleTasks;
    // Created before the provider is checked, so a call without a provider caches an empty list
    // too. A provider set later is asked once the cache is dropped by initView, directly or
    // through updateTask.
    _visibleTasks.emplace();
    _visibleRecords.clear();
    if (!_activeTasks)
        return *_visibleTasks;
    // By ascending priority.
    for (const RVTask::Ptr& task : _activeTasks()) {
        // Id and record are pushed as a pair, so one index serves both vectors. The records are
        // weak: the list does not keep a deleted task alive.
        _visibleTasks->push_back(task->uidValue());
        _visibleRecords.push_back(task);
    }
    return *_visibleTasks;
}

// The cache has to go first, because changeVisibleTask and the test below both read the list
// through tasksArray, and the first of them rebuilds it.
void CompactWindowController::initView()
{
    _visibleTasks.reset();
    _currentIndex = 0;
    changeVisibleTask();
    _lblProgress->hide();
    if (!tasksArray().empty()) {
        _btnChangeState->setEnabled(true);
        _btnChangeState->show();
    } else {
        _lblProgress->setText(Localized::text("EmptyTasksList"));
        _lblProgress->setAlignment(Qt::AlignCenter);
        _lblProgress->show();
        _lblFileName->clear();
        _lblFileSize->clear();
        _btnChangeState->hide();
        _progress->hide();
        // Id 0 stands for no task: currentTask then answers null and changeState does nothing.
        _currentUID = 0;
    }
    enableBtns();
}

// Brings the index back into the list and shows the task there. The steppers rely on this and move
// the index without a check: with three tasks, stepping down from 2 gives 3 and is clamped to 2,
// stepping up from 0 gives -1 and is clamped to 0.
void CompactWindowController::changeVisibleTask()
{
    const std::vector<uint32_t>& tasks = tasksArray();
    // An empty list must return before the clamp, whose upper bound would be -1, below its lower
    // bound of 0.
    if (tasks.empty())
        return;
    _currentIndex = std::clamp(_currentIndex, 0, int(tasks.size()) - 1);
    _currentUID = tasks[size_t(_currentIndex)];
    updateTask(_currentUID);
    enableBtns();
}

// Finds the record by position, then confirms that the id at that position is still the one shown.
// A negative index becomes a huge size_t and fails the range test, and a record that has expired
// or is marked deleted counts as none.
RVTask::Ptr CompactWindowController::currentTask() const
{
    const auto at = size_t(_currentIndex);
    if (!_currentUID || !_visibleTasks || at >= _visibleTasks->size() || (*_visibleTasks)[at] != _currentUID)
        return nullptr;
    RVTask::Ptr task = _visibleRecords[at].lock();
    return task && !task->isDeleted() && !task->isDeletedTaskValue() ? task : nullptr;
}

void CompactWindowController::nextVisibleTask()
{
    ++_currentIndex;
    changeVisibleTask();
}

void CompactWindowController::prevVisibleTask()
{
    --_currentIndex;
    changeVisibleTask();
}

void CompactWindowController::enableBtns()
{
    _btnUp->setEnabled(_currentIndex > 0);
    // Written as index + 1 < size because size - 1 would wrap around for an empty list. With three
    // tasks, index 1 gives 2 < 3 and the button works; index 2 gives 3 < 3 and it is disabled.
    _btnDown->setEnabled(size_t(_currentIndex) + 1 < tasksArray().size());
}

// While the list is empty, an update for any id rebuilds it through initView, which is how a first
// task gets onto the empty window. This cannot loop: initView calls back here only when the new
// list has a task.
void CompactWindowController::updateTask(uint32_t uid)
{
    if (tasksArray().empty()) {
        initView();
        return;
    }
    if (uid != _currentUID)
        return;
    // The cast is checked here once; showStateMess and changeTaskState rely on it when they cast
    // the same task to RVUrl without a check.
    const auto task = std::dynamic_pointer_cast<RVUrl>(currentTask());
    if (!task)
        return;
    // Must run before changeTaskState, which for a finalizing task replaces this line with the
    // state text alone.
    _lblFileSize->setText(showStateMess(*task));
    _lblFileName->setText(qtext(task->targetFileNameRepresentation()));
    // isHidden tells whether the label itself was hidden. isVisible would also be false while the
    // window is not on screen, and the message would then stay.
    if (!_lblProgress->isHidden()) {
        _lblProgress->hide();
        _btnChangeState->setEnabled(true);
        _btnChangeState->show();
    }
    changeTaskState(*task);
    const int state = task->stateValue();
    QColor bar(38, 120, 245);
    // The bar has its full color while the task is downloading or finalizing and is half
    // transparent in the other states, such as queued.
    bar.setAlphaF(state == TaskState::downloading || state == TaskState::finalization ? 1.0f : 0.5f);
    _progress->setBarColor(bar);
}

// Sets button, bar and, for finalization, the size line from the state. A finalizing task can be
// neither paused nor started, so its button shows the pause picture but is disabled, and the early
// return keeps it so.
void CompactWindowController::changeTaskState(RVTask& task)
{
    const int state = task.stateValue();
    if (state == TaskState::finalization) {
        setButtonImage("CompactBtnPause");
        _btnChangeState->setEnabled(false);
        _lblFileSize->setText(qtext(static_cast<RVUrl&>(task).stateTextValueRepresentation()));
        return;
    }
    _btnChangeState->setEnabled(true);
    _progress->setDoubleValue(task.loadedPercentValue());
    setButtonImage(state == TaskState::downloading ? "CompactBtnPause" : "CompactBtnStart");
    if (state == TaskState::finished) {
        _progress->setDoubleValue(100);
        _progress->hide();
    } else {
        _progress->show();
    }
}

// Makes the text of the size line: the last log message for an error state, the completed text for
// a finished task, otherwise state and sizes. An empty log gives an empty line.
QString CompactWindowController::showStateMess(RVTask& task)
{
    const int state = task.stateValue();
    if (showsLastLogLine(state)) {
        const std::vector<KavoLogItem>& log = task.downloadLog();
        return log.empty() ? QString() : qtext(log.back().message());
    }
    if (state == TaskState::finished) {
        // Shown as complete; the record keeps the sizes the download reported.
        _progress->setDoubleValue(100);
        return Localized::text("TaskStatusComplete");
    }
    const QString stateText = qtext(static_cast<RVUrl&>(task).stateTextValueRepresentation());
    const QString total = qtext(task.fileSizeRepresentation());
    // Without a known total there is nothing to compare the loaded size with, so the state stands
    // alone.
    if (total.isEmpty())
        return stateText;
    const QString loaded = qtext(task.loadedSizeRepresentation());
    // The translated text takes its arguments by position, and under a Japanese locale such as
    // "ja_JP" the total is passed before the loaded size.
    const bool totalFirst = QLocale().name().startsWith(QLatin1String("ja"));
    const QString sizes = Localized::textWithArguments("CompactFileSize", totalFirst ? QStringList{total, loaded}
                                                                                     : QStringList{loaded, total});
    return stateText + ' ' + sizes;
}

void CompactWindowController::setButtonImage(const char* image)
{
    _btnChangeState->setIcon(ImageStore::named(image, _btnChangeState->iconSize()));
    // The picture's name is kept as a property, so that the picture now shown can be read back
    // from the button.
    _btnChangeState->setProperty("image", image);
}

void CompactWindowController::changeState()
{
    const RVTask::Ptr task = currentTask();
    if (!task)
        return;
    // Only a downloading task is stopped; in every other state the button starts it. The button's
    // look is not changed here but by the next updateTask.
    const auto& control = task->stateValue() == TaskState::downloading ? _seams.stopTask : _seams.startTask;
    if (control)
        control(_currentUID);
}

void CompactWindowController::switchFullWindow()
{
    if (_seams.toFullWindow)
        _seams.toFullWindow();
}

// Sorts events by the watched object. Qt sends a double click as press, release, double click,
// release; swallowing the third keeps the state button from going down again, so the last release
// makes no second click.
bool CompactWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _window.get())
        return handleWindowEvent(event);
    const QEvent::Type type = event->type();
    // A second click of a double click starts or stops nothing.
    if (watched == _btnChangeState)
        return type == QEvent::MouseButtonDblClick;
    if (watched == _btnClose || watched == _btnFullWindow) {
        if (type == QEvent::Enter || type == QEvent::Leave) {
            // Entering or leaving either button sets the rollover look on both, so they light up
            // as a pair.
            _btnClose->setGroupRollover(type == QEvent::Enter);
            _btnFullWindow->setGroupRollover(type == QEvent::Enter);
        }
        return false;
    }
    // The window moves by its background.
    if (type == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        if (QWindow* handle = _window->windowHandle())
            return handle->startSystemMove();
    return false;
}

// Returning true consumes an event. The arrow keys are consumed; other keys pass on to the window.
bool CompactWindowController::handleWindowEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up)
            prevVisibleTask();
        else if (key == Qt::Key_Down)
            nextVisibleTask();
        return key == Qt::Key_Up || key == Qt::Key_Down;
    }
    case QEvent::Close:
        FrameAutosave::saveFrame(_window.get(), FrameAutosave::KavoCompactWindow);
        if (_seams.toFullWindow)
            _seams.toFullWindow();
        // False lets the close go ahead. The frame has been saved by now, while the window still
        // had its place on screen.
        return false;
    case QEvent::DragEnter:
    case QEvent::Drop:
        return UrlDrops::handle(event, _seams.draggingEntered, _seams.performDragOperation);
    default:
        return false;
    }
}
