#pragma once
// The pictures of finished tasks' rows, kept on their tasks (RVTask::bigIcon) so that a row shown again does not look
// at its file again. A row shows the picture its task keeps, the icon of the file's type by its name until there is
// one: nothing on the disk is asked while painting. A finished row painted asks the loader for a look at its files
// when its task keeps no picture of them, or one looked at more than `recheckAge` ago: so a file removed from outside
// turns into "TaskFail" on a later paint. The answer is kept on the task and told of by pictureChanged.
// Main thread only.

#include "Model/Records/RVTask.h"
#include "UI/MainWindow/TaskList/ThumbnailLoader.h"

#include <QtCore/QObject>
#include <QtCore/QSize>
#include <QtGui/QPixmap>

#include <chrono>
#include <cstdint>

class TaskListModel;

class TaskPictures : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultRecheckAge = std::chrono::seconds(5);

    // Answers are kept on the tasks `rows` still shows; `rows` outlives this.
    explicit TaskPictures(const TaskListModel& rows, std::chrono::milliseconds recheckAge = defaultRecheckAge,
                          QObject* parent = nullptr);

    // What a finished task's row shows at `size`: the picture its task keeps, the icon of its file's type otherwise.
    static QPixmap pictureOfTask(const RVTask& task, QSize size);
    // The row of the finished task `uid` was painted at `size`.
    void rowPainted(uint32_t uid, const RVTask& task, QSize size);

signals:
    // The task keeps a new picture.
    void pictureChanged(uint32_t uid);

private:
    void answered(const ThumbnailLoader::Answer& answer);

    const TaskListModel& _rows;
    const std::chrono::milliseconds _recheckAge;
    // Last: its thread stops before the rest goes.
    ThumbnailLoader _loader;
};
