/*
 * Turns the callback-based folder dialog into a blocking call by running a local event loop until
 * the answer arrives.
 */
#include "UI/MainWindow/TaskFolderChooser.h"

#include "UI/Controls/FileDialogs.h"

#include <QtCore/QEventLoop>

#include <memory>
#include <utility>

TaskFolderChooser::TaskFolderChooser(QWidget& mainWindow) : _mainWindow(mainWindow) {}

std::optional<std::filesystem::path> TaskFolderChooser::chooseFolderForTask(const RVTask& task)
{
    const std::filesystem::path target = task.targetFilePath().value_or("");
    const QString start = QString::fromStdString(target.parent_path().string());
    struct Answer {
        bool given = false;
        std::optional<QString> folder;
        QEventLoop loop;
    };
    // The answer may come after this call has given up waiting (the window went away).
    auto answer = std::make_shared<Answer>();
    FileDialogs::shared().chooseFolder(&_mainWindow, start, [answer](std::optional<QString> folder) {
        answer->given = true;
        answer->folder = std::move(folder);
        answer->loop.quit();
    });
    // If the callback already ran inside chooseFolder, its quit() met a loop that was not running,
    // and exec() would then wait for a second quit that never comes.
    if (!answer->given)
        answer->loop.exec();
    // Empty when the dialog gave no folder, and also when the loop ended without an answer.
    if (!answer->folder)
        return std::nullopt;
    return std::filesystem::path(answer->folder->toStdString());
}
