/*
 * Runs three windows as blocking calls, all through runModal. Each method owns its window in a
 * unique_ptr for the length of the call and lends it to a QPointer member, which turns null by
 * itself when the window is destroyed on return. The two lists give their result only for code 1.
 * The adding progress gives none: while its call blocks, the other progress methods reach the
 * window through _adding from code that the local loop runs.
 */
#include "UI/Intake/IntakeListDialogs.h"

#include "UI/Intake/FTPFileListController.h"
#include "UI/Intake/KavoAddUrlsController.h"
#include "UI/Intake/KavoUrlListController.h"

#include <QtCore/QEventLoop>

#include <memory>
#include <utility>

namespace {

// Shows the window over its owner (when there is one), input to every other window blocked, and runs a local
// loop until the window's `finished` ends it; answers its code. The application's quit ends the loop too, with
// its exit status, which is no answer of the window's: then the code is 0, as for Cancel. The window is hidden and
// unlinked afterwards.
template <class Window> int runModal(Window& window, KavoCustomWindow* owner)
{
    QEventLoop loop;
    int code = 0;
    // The loop is the connection's context, so the lambda, which refers to locals of this call, is
    // disconnected when they go.
    QObject::connect(&window, &Window::finished, &loop, [&loop, &code](int finished) {
        code = finished;
        loop.exit();
    });
    // Has to precede showing: Qt does not apply a new modality to a window already visible.
    window.setWindowModality(Qt::ApplicationModal);
    if (owner) {
        QRect frame = window.geometry();
        frame.moveCenter(owner->geometry().center());
        window.setGeometry(frame);
        owner->setModalWnd(&window);
        window.setMainWnd(owner);
    }
    window.makeKeyAndOrderFront();
    loop.exec();
    window.hide();
    // Leaves the owner's link alone if another window has taken it meanwhile.
    if (owner && owner->modalWnd() == &window)
        owner->setModalWnd(nullptr);
    return code;
}

} // namespace

IntakeListDialogs::IntakeListDialogs(Seams seams) : _seams(std::move(seams)) {}

IntakeListDialogs::~IntakeListDialogs() = default;

KavoUrlListController* IntakeListDialogs::urlListWindow() const
{
    return _urlList;
}

FTPFileListController* IntakeListDialogs::ftpListWindow() const
{
    return _ftpList;
}

KavoAddUrlsController* IntakeListDialogs::addingWindow() const
{
    return _adding;
}

KavoCustomWindow* IntakeListDialogs::owner() const
{
    return _seams.mainWindow ? _seams.mainWindow() : nullptr;
}

std::optional<UrlListSide::UrlListChoice> IntakeListDialogs::runUrlList(Platform::Array entries,
                                                                        const std::string& referrer)
{
    auto window = std::make_unique<KavoUrlListController>(_seams.groups ? _seams.groups() : Platform::Array{});
    _urlList = window.get();
    window->setUrlsList(std::move(entries));
    window->setReferrer(referrer);
    const int code = runModal(*window, owner());
    if (code != 1)
        return std::nullopt;
    // The results are read here because the window is destroyed on return.
    return UrlListChoice{window->takeValidUrlList(), window->referrer()};
}

std::optional<std::vector<bool>> IntakeListDialogs::chooseFtpFiles(const std::string& title,
                                                                   const Platform::Array& entries)
{
    auto window = std::make_unique<FTPFileListController>();
    _ftpList = window.get();
    window->setFileList(entries);
    window->setTitle(QString::fromStdString(title));
    if (runModal(*window, owner()) != 1)
        return std::nullopt;
    return window->validFileList();
}

// Blocks until the window reports finished, which closeAddingProgress brings about, or until the
// application quits. A cancel does not end it: onCancel only passes the wish on, and the window
// stays up until it is closed from within the loop.
void IntakeListDialogs::showAddingProgress(std::function<void()> onCancel)
{
    auto window = std::make_unique<KavoAddUrlsController>();
    _adding = window.get();
    QObject::connect(window.get(), &KavoAddUrlsController::cancelRequested, window.get(),
                     [onCancel = std::move(onCancel)] {
                         // Calling an empty std::function would throw.
                         if (onCancel)
                             onCancel();
                     });
    runModal(*window, owner());
}

void IntakeListDialogs::setAddingProgressCount(size_t count)
{
    // A count that comes before the window exists or after it is gone is dropped.
    if (_adding)
        _adding->setUrlsCount(count);
}

void IntakeListDialogs::updateAddingProgress(size_t value)
{
    if (_adding)
        _adding->updateProgress(value);
}

void IntakeListDialogs::closeAddingProgress()
{
    if (_adding)
        _adding->closeWindow();
}
