#pragma once
// One row of the task list as a presenter, not a widget: it keeps what the row showed last (state, speed,
// time left, the error line) so that a refresh only changes what the task changed, and it lays out, paints and
// hit-tests the row in the rectangle the list gives it. It holds the task's id; whoever acts on the row looks
// the task up first and does nothing when it is gone. Main thread only.

#include "Model/Records/KavoLogItem.h"
#include "Model/Records/RVTask.h"

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QPixmap>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QPainter;

// What the rows need from outside: starting, stopping and editing the task, showing its file, opening a finished
// file and the usage event that follows. An empty function does nothing.
struct TaskRowActions {
    // The start/pause button: the task starts, or stops.
    std::function<void(uint32_t uid)> startTask;
    std::function<void(uint32_t uid)> stopTask;
    // A double click on an unfinished task: its editor opens.
    std::function<void(uint32_t uid)> editTask;
    // A finished row's icon: the file manager shows the task's file.
    std::function<void(uint32_t uid)> revealFile;
    // Hands the file to the desktop's opener; false when nothing opens it.
    std::function<bool(const QString& path)> openFile;
    // The usage event (name, value), when the application sends them.
    std::function<void(const std::string& name, const std::string& value)> sendUsageEvent;
};

class RVTaskView {
public:
    static constexpr int rowHeight = 50;

    // What the row shows.
    struct Look {
        QString fileName;
        QString sizeLine;
        QString stateLine;
        // None: the label colour of the look at the time of painting, so that it follows a change of the look.
        std::optional<QColor> stateColor;
        QString priority;
        QString buttonImage;
        QString buttonPressedImage;
        bool buttonEnabled = true;
        bool buttonVisible = true;
        bool iconVisible = false;
        QPixmap icon;
        bool barVisible = true;
        double barValue = 0;
        QColor barColor;
    };

    enum class Area { Outside, Button, Body };

    RVTaskView(uint32_t uid, const TaskRowActions& actions);

    uint32_t uid() const { return _uid; }
    const Look& look() const { return _look; }
    // The colour the state line is painted in now.
    QColor stateTextColor() const;
    int oldState() const { return _oldState; }

    // A fresh start for the task: the remembered lines go, then a full refresh.
    void setTask(RVTask& task);
    // With `force` the speed display starts afresh and the state layout is redone.
    void updateTask(RVTask& task, bool force);

    // A finished row shows the picture its task keeps now.
    void updatePicture(const RVTask& task);

    bool isSelected() const { return _selected; }
    void setIsSelected(bool selected) { _selected = selected; }

    // Where a point of the row (row coordinates) falls: clicks act only between x = 15 and width - 5. A finished
    // row's icon, in the button's place, is its button.
    Area areaAt(QPoint point, int width) const;
    static QRect buttonRect();
    static QRect iconRect();

    void paint(QPainter& painter, const QRect& rect, bool buttonPressed = false) const;

    // The start/pause button was clicked: stop a running or queued task, start any other. A finished row's icon
    // shows its file (editTaskAction).
    void buttonClicked(RVTask& task);
    // Asks for the task's file to be shown in the file manager.
    void editTaskAction() const;
    // An unfinished task opens its editor; a finished one's file goes to the opener.
    void doubleClicked(RVTask& task) const;

private:
    void changeProgressValue(RVTask& task);
    void updateSpeed(RVTask& task);
    void changeTaskState(RVTask& task);
    void changeTaskIcon(RVTask& task);
    void showErrorMess(const RVTask& task);
    void updateBarColor(int state);
    void updatePriority(const RVTask& task);

    uint32_t _uid;
    const TaskRowActions& _actions;
    Look _look;
    bool _selected = false;
    int _oldState = -1;
    int64_t _prevSpeed = 0;
    int _emptySpeedCount = 0;
    QString _prevTimeLeft;
    QString _prevMess;
    std::optional<KavoLogItem> _lastError;
};
