#pragma once
// The store for the whole run: the lock that keeps a second Kavo off the same folders, the store with its backup
// and its check, the task and tag managers over it and the tags' rules compiled after they change. Locked and
// opened before any part of the application is made; the parts hold its managers by reference from their start.
// Main thread only.

#include "App/Events/Later.h"
#include "App/Seams/Prompt.h"

#include <QtCore/QObject>

#include <filesystem>
#include <memory>
#include <string>

class EngineOps;
class KavoTagger;
class KavoTasker;
class TagRuleCompiles;

namespace Platform {
class ObjectContext;
class StoreLock;
} // namespace Platform

class TaskStore : public QObject {
    Q_OBJECT
public:
    // New tasks take their job numbers from `engine`, which must outlive this.
    explicit TaskStore(EngineOps& engine);
    ~TaskStore() override;
    TaskStore(const TaskStore&) = delete;
    TaskStore& operator=(const TaskStore&) = delete;

    // The support folder: Platform::Folders::applicationFiles().
    std::filesystem::path applicationFilesDirectory() const;
    std::filesystem::path storePath() const;
    std::filesystem::path backupPath() const;

    // Takes the folders for this run. False, with the reason logged and nothing opened, when another Kavo holds
    // them or the store is out of reach.
    bool lock();
    // Opens and checks the store: a good one starts its backup's copy, a damaged one is replaced by the backup and
    // reopened; then the managers are put over it. Its errors are shown on `prompt` (nothing else is made yet to
    // show them) and logged; a store that cannot be opened leaves the managers without one.
    void open(Prompt& prompt);
    // Both, for a run that serves no bus: false, with nothing opened, when the lock is refused.
    bool lockAndOpen(Prompt& prompt);

    KavoTasker& tasker() const { return *_tasker; }
    KavoTagger& tagger() const { return *_tagger; }
    // The open store; none when it could not be opened (the errors were shown). Opens it when it is not.
    Platform::ObjectContext* managedObjectContext();
    // The open store, none before open or when it could not be opened.
    Platform::ObjectContext* context() const { return _context.get(); }

    // True while the backup open started is being copied.
    bool isBackingUp() const;
    // Copies a slice of that backup; true while some is left to copy. Once the copy is whole, the store puts it in
    // place on another thread and this asks after it on a timer until it is in place or failed.
    bool continueDataBaseBackup();
    // Quitting: copies what is left, and asks after nothing more.
    void finishDataBaseBackup();

signals:
    // An error of the store's start-up or a manager's alert, for the user.
    void alertRaised(const PromptRequest& request);
    // The tag manager made a tag by name for `sender`.
    void tagMadeForSender(const std::string& sender);

private:
    bool openStore();
    void presentError(const std::string& domain, int code, const std::string& description, const std::string& reason);
    void validateDB();
    void loadDataBaseBackup();
    void saveDataBaseBackup();
    void startDataBaseBackup();
    void managedObjectContextWithReload();
    // Says so when a cipher key made in this run leaves stored passwords and cookies unreadable.
    void reportLostSecrets();

    // Held for the life of the process: a second Kavo on the same folders is refused.
    std::unique_ptr<Platform::StoreLock> _instanceLock;
    std::unique_ptr<Platform::ObjectContext> _context;
    // The managers hold the context: declared after it, they end before it; the rule compiles before the tagger.
    std::unique_ptr<KavoTagger> _tagger;
    std::unique_ptr<TagRuleCompiles> _ruleCompiles;
    std::unique_ptr<KavoTasker> _tasker;
    bool _closing = false;
    // Last: its end drops the backup's placing still asked after.
    Later _later;
};
