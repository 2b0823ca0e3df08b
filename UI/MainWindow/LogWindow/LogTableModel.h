#pragma once
// The log window's table: one row per log line of a task, the columns "date" (the line's time of day) and
// "message" (its text, then its state and error code when it has them). The row count is taken at each reload,
// so the view and the model agree while the log grows in between. Main thread only.

#include "Model/Records/KavoLogItem.h"
#include "Model/Records/RVTask.h"

#include <QtCore/QAbstractTableModel>

#include <functional>

class LogTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { dateColumn, messageColumn, columnCount_ };

    // `task` answers the task shown, null for none.
    explicit LogTableModel(std::function<RVTask::Ptr()> task, QObject* parent = nullptr);

    // Takes the task's lines afresh.
    void reload();

    // "HH:mm:ss" in local time; empty without a time.
    static QString dateText(const KavoLogItem& item);
    // The message, then " state:<state>" and " error code:<code>" for those the line has.
    static QString messageText(const KavoLogItem& item);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::function<RVTask::Ptr()> _task;
    int _rows = 0;
};
