#include "UI/MainWindow/TaskList/TaskPictures.h"

#include "Model/Helpers/RecordPaths.h"
#include "UI/MainWindow/TaskList/TaskListModel.h"

#include <any>

namespace {

using Clock = std::chrono::steady_clock;

struct TaskFiles {
    QString file;
    QString package;

    bool operator==(const TaskFiles&) const = default;
};

// What a task keeps: the picture of its files at a size, the path it is of, and when that was looked at.
struct KeptPicture {
    TaskFiles files;
    QSize size;
    QString path;
    QPixmap picture;
    Clock::time_point lookedAt;
};

// A finished task's file is where it was saved (RVTask::targetFile, which looks into the package of an unfinished one).
TaskFiles filesOfTask(const RVTask& task)
{
    return {QString::fromStdString(RecordPaths::expandTilde(task.targetFilePath().value_or(""))),
            QString::fromStdString(task.wrapperPath())};
}

const KeptPicture* keptPictureOf(const RVTask& task, QSize size)
{
    const auto* kept = std::any_cast<KeptPicture>(&task.bigIcon());
    return kept && kept->size == size ? kept : nullptr;
}

} // namespace

TaskPictures::TaskPictures(const TaskListModel& rows, std::chrono::milliseconds recheckAge, QObject* parent)
    : QObject(parent), _rows(rows), _recheckAge(recheckAge)
{
    connect(&_loader, &ThumbnailLoader::answered, this, &TaskPictures::answered);
}

QPixmap TaskPictures::pictureOfTask(const RVTask& task, QSize size)
{
    // A picture of files the task had before still beats a plain icon until the new one comes.
    if (const KeptPicture* kept = keptPictureOf(task, size))
        return kept->picture;
    const TaskFiles files = filesOfTask(task);
    return TaskListThumbnails::iconOfName(files.file.isEmpty() ? files.package : files.file, false, size);
}

void TaskPictures::rowPainted(uint32_t uid, const RVTask& task, QSize size)
{
    const TaskFiles files = filesOfTask(task);
    const KeptPicture* kept = keptPictureOf(task, size);
    const bool current = kept && kept->files == files;
    if (current && Clock::now() - kept->lookedAt < _recheckAge)
        return;
    _loader.request({uid, files.file, files.package, size, current ? kept->path : QString()});
}

void TaskPictures::answered(const ThumbnailLoader::Answer& answer)
{
    const ThumbnailLoader::Request& request = answer.request;
    const RVTask::Ptr task = _rows.taskWithUid(request.uid);
    const TaskFiles files{request.file, request.package};
    // Files the task no longer has: its row asks again when painted.
    if (!task || filesOfTask(*task) != files)
        return;
    const KeptPicture* before = keptPictureOf(*task, request.size);
    const bool samePath = before && before->files == files && before->path == answer.path;
    // Without a look the picture kept stands, unless it was replaced meanwhile.
    if (!answer.look && !samePath)
        return;
    const QPixmap picture =
        answer.look ? TaskListThumbnails::pictureOf(*answer.look, answer.path, request.size) : before->picture;
    // The same picture again (a file still gone, an icon of the same type) repaints nothing.
    const bool changed = !before || before->picture.cacheKey() != picture.cacheKey();
    task->setBigIcon(KeptPicture{files, request.size, answer.path, picture, Clock::now()});
    if (changed)
        emit pictureChanged(request.uid);
}
