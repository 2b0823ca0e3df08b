#pragma once
// The one door for every arriving link: typed, pasted, dropped, the dialogs, the desktop's Services entry, the
// bus, scripting, the browsers' extension URLs, the schedule helper's wake-up and packages. Every route ends in
// `arrive`, which applies for all of them the scheme check (a refused address is shown redacted), the stored
// login, cookies, the question for a link already in a task and the bound per pass of the main loop; then the
// arrival goes its way: the URL stack and the new-download dialog, the list dialog, a batch, or a silent add.
//
// The intake makes tasks through the parts it is given (IntakeParts) and never the other way round: whoever makes
// it tells it of the end of launch, a freed dialog and a quit by a call. Main thread only, except where an
// operation says "from any thread".
//
// Each concern with state of its own is a part the intake owns: the making of a task (NewTaskMaker), the
// new-download dialog (NewDownloadDialog), one link on its way to the dialog or a silent add with the URL stack
// where links wait (UrlStackFlow), a list added in the background with its progress window (BatchAdding), packages
// and imports (TaskImports). The intake keeps the door with its queue of arrivals, the wait for launch, extension
// URLs and lists, and the operations the program and the windows call; each section names its file or its part.

#include "App/Events/Later.h"
#include "App/Intake/Arrival.h"
#include "App/Intake/IntakeParts.h"
#include "App/Seams/AddressFace.h"
#include "Platform/Value.h"

#include <QtCore/QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BatchAdding;
class ChosenLinks;
class KeyboardSide;
class NewDownloadDialog;
class NewTaskDialogSide;
class NewTaskMaker;
class Prompt;
class QMimeData;
class TaskImports;
class UrlListSide;
class UrlStack;
class UrlStackFlow;
class UrlStack;

namespace ExtensionUrl {
struct Request;
} // namespace ExtensionUrl

namespace Platform {
class Debouncer;
struct Notification;
} // namespace Platform

class UrlIntake : public QObject, public AddressFace {
    Q_OBJECT
public:
    // What `parts` refers to must outlive the intake.
    explicit UrlIntake(IntakeParts parts);
    ~UrlIntake() override;
    UrlIntake(const UrlIntake&) = delete;
    UrlIntake& operator=(const UrlIntake&) = delete;

    // ==== Arrival (UrlIntakeArrival.cpp: the door, the URL event, extension URLs and the wait for launch) ====
    // The one door every route ends in, from any thread: the scheme check, the redacted text of a refused
    // address, whether the person answered for the stored login in the dialog; then the arrival goes its route.
    // Arrivals wait in order and are taken a slice at a time (a bounded count, a bounded time of the main
    // thread), with a pass of the main loop between slices; none is taken once the application quits.
    void arrive(Arrival arrival);
    // A URL handed to the application as it came: an extension URL, the schedule helper's wake-up ("rstkp:"), or
    // a plain URL to download. Before launch has finished the first two wait, in order, for finishAction.
    void OpenURLEvent(std::string text);
    void openExtensionURL(std::string text);
    // Runs the work that waited for the end of launch.
    void finishAction();
    // Launch has ended: from now on links go their way at once, and what waited goes on.
    void launchFinished();
    // The application quits: nothing more is taken or added; a batch still adding ends.
    void quit();
    // The dialog was taken by an edit or a finished download's follow-up and is free again: the links that waited
    // for it go on.
    void dialogFreed();
    // ==== end of Arrival ====

    // ==== The URL stack (UrlStackFlow's): links waiting for the dialog ====
    // Lets the URL stack go on: its oldest entry now when the dialog is closed, else a look again later.
    void processUrlStack(const Platform::Value& next);
    void processUrlStackHandler();
    const UrlStack& urlStack() const;
    // Takes the stack's next entries unless it is empty or its links wait.
    void pollUrlStack();
    // ==== end of The URL stack ====

    // ==== The new-download dialog (UrlIntakeDialog.cpp; NewDownloadDialog's) ====
    void showNewDownloadWindow(const Platform::Dictionary& params) override;
    // Opens the dialog for a new download: with nothing, a URL text, or parameters.
    void showAddEditFrame(const Platform::Value& argument) override;
    void showNewTaskAction();
    // The dialog's window closed: the main window loses its modal child and shows.
    void closeNewTaskWindow();
    void showAddTaskHandler() override;
    // ==== end of The new-download dialog ====

    // ==== Lists, the add field and drops (UrlIntakeLists.cpp) ====
    void addFileListHandler(const Platform::Dictionary& params) override;
    bool onURLGrag(const std::string& text);
    // The http and ftp lines; none, after telling the user, when only magnet links are left.
    std::optional<std::vector<std::string>> excludeMagnets(const std::vector<std::string>& lines);
    void openServiceURL(const std::string& text);
    // The main window's add field.
    void addTaskAction(const std::string& text) override;
    // Drops on the main and compact windows: whether the drag is taken (as a copy), and the drop.
    bool draggingEntered(const QMimeData& data) override;
    bool performDragOperation(const QMimeData& data) override;
    int draggingSessionSourceOperationMask() const;
    // ==== end of Lists, the add field and drops ====

    // ==== Adding a list in the background (BatchAdding's) ====
    bool isAddingTasks() const;
    // ==== end of Adding a list ====

    // ==== Packages and imports (TaskImports's) ====
    void openFiles(const std::vector<std::string>& paths);
    void openKavoFileWithPath(const std::string& path);
    void createTaskWithDict(const Platform::Dictionary& attributes);
    // ==== end of Packages and imports ====

    // ==== The hand-over (UrlIntakeHandOver.cpp) ====
    // What the desktop, a later Kavo or this one's command line opens: local files (absolute paths, "file:"
    // URIs) go to openFiles together, any other text to OpenURLEvent as it is, in order.
    void openUris(std::vector<std::string> uris);
    // ==== end of The hand-over ====

    // ==== The add operation (UrlIntakeEntry.cpp: the scheme check and the ways into NewTaskMaker) ====
    // Whether the URL's scheme is one the engine speaks; alerts the user when not.
    bool checkUrlProtocols(const std::string& url);
    // The user's saved new-task defaults as parameters (user defaults only); empty when there are none.
    static Platform::Dictionary defaultParams();
    // The parameters completed from the user's new-task defaults.
    static Platform::Dictionary defaultParamsWithDictionary(const Platform::Dictionary& params);
    // NewTaskMaker's: whether a task downloads the URL already, and a task added without a window.
    bool isUrlExist(const std::string& url) const;
    std::optional<uint32_t> addTaskNOWindows(const Platform::Dictionary& params);
    // The dialog's and the quick add's parameters: known URLs only after the user confirms.
    void addTaskHandler(const Platform::Dictionary& params);
    void addTaskNOWindowsHandler(const Platform::Dictionary& params);
    void addTaskNOWindowsNotification(const Platform::Notification& notification);
    // ==== end of The add operation ====

signals:
    // The main window is to come forward (over it a dialog or an alert of the intake's shows).
    void mainWindowRequested();
    // The main window is to switch to the state filter: a new task shows under all tasks.
    void stateFilterRequested(int filter);
    // A task was added: the next list shown selects its row.
    void taskAdded(uint32_t uid);

private:
    // ---- What the intake makes tasks with, and the outside world ----
    const IntakeParts _parts;
    bool _launched = false;
    bool _quitting = false;
    Prompt& prompt() const;
    NewTaskDialogSide& newTaskDialog() const;
    UrlListSide& urlList() const;
    KeyboardSide& keyboard() const;
    // Deferred work on the intake's own context: it never runs once the intake is gone.
    Later _later;
    void addObservers();
    // The links of one hand-over, opened a slice per pass until they are done or the intake quits.
    struct HandOver;
    void openSlice(std::shared_ptr<HandOver> handOver);

    // ---- Arrival ----
    void takeArrivals();
    void scheduleArrivals();
    void admit(Arrival& arrival);
    // An extension URL read into its request (a list's links split into "urls"), taken on the main thread.
    void takeExtensionRequest(ExtensionUrl::Request request);
    void openUrlText(std::string text);
    // Work that waits for the end of launch, in the order it arrived.
    void deferUntilLaunched(std::function<void()> work);
    void runDeferredCalls();
    std::deque<Arrival> _arrivals;
    bool _arrivalsScheduled = false;
    bool _takingArrivals = false;
    // Work under way over several passes that the arrivals after it wait for: a long list read in slices, an
    // extension URL too long to read in one pass read on a thread of its own (one at a time). The intake's end
    // waits for a reading under way (declared after `_later`, which it hands back through).
    int _arrivalsHeld = 0;
    // Runs the work in a later pass, holding the arrivals until then and taking them up after it.
    void goOnHoldingArrivals(std::function<void()> work);
    std::future<void> _readAside;
    std::deque<std::function<void()>> _deferredCalls;
    std::unique_ptr<Platform::Debouncer> _urlEventDebouncer;

    // ---- Lists ----
    // The list goes on in slices of its entries, then to the list dialog or the batch.
    void validateListInSlices(Platform::Dictionary params, Platform::Array entries, size_t read = 0);
    void offerList(const Platform::Dictionary& params, Platform::Array entries);
    // The links ticked in the list window, read out of its list a slice a pass; the window counts as showing until
    // they go on to the new-download dialog or the batch.
    void takeChosenLinks(Platform::Dictionary params, std::shared_ptr<ChosenLinks> chosen, std::string referrer);
    void addChosenLinks(const Platform::Dictionary& params, std::vector<std::string> urls, const std::string& referrer);
    void listWindowClosed();

    // ---- The parts, each with its own state, each after the parts it holds ----
    std::unique_ptr<NewTaskMaker> _maker;
    std::unique_ptr<NewDownloadDialog> _dialog;
    std::unique_ptr<UrlStackFlow> _stackFlow;
    std::unique_ptr<BatchAdding> _batch;
    std::unique_ptr<TaskImports> _imports;
};
