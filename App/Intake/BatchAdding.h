#pragma once
// Adding a list of URLs in the background, with a progress window the user can cancel: one BatchAdder at a time,
// its steps being the progress window, the questions to the user and the new-task maker. A list that arrives while
// another is being added tries again a moment later; a batch still adding ends when the application quits, before
// the store and the engine go.
//
// Main thread only.

#include "App/Events/Later.h"
#include "Platform/Value.h"

#include <QtCore/QObject>

#include <cstdint>
#include <memory>
#include <vector>

class AddingProgressSide;
class BatchAdder;
struct IntakeParts;
class NewTaskMaker;
class Prompt;

class BatchAdding : public QObject {
    Q_OBJECT
public:
    // `tasks` and `maker` must outlive the adding.
    BatchAdding(const IntakeParts& parts, NewTaskMaker& maker);
    ~BatchAdding() override;

    void addTasks(Platform::Dictionary batch);
    void cancelAddingAction();
    void stopAddingAction();
    void deleteAddedTasks(const std::vector<uint32_t>& uids);
    bool isAddingTasks() const;
    // The application quits: a batch still adding ends, before the store and the engine go.
    void quit();

signals:
    // A batch has been added, and its tasks started when it asked for that: the links that waited may go on.
    void batchAdded();

private:
    Prompt& prompt() const;
    AddingProgressSide& addingProgress() const;
    void startBatchAdder();

    const IntakeParts& _parts;
    NewTaskMaker& _maker;
    // Declared before the adder, which ends first.
    Later _later;
    std::unique_ptr<BatchAdder> _batchAdder;
};
