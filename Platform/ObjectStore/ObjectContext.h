#pragma once
// The object store: a SQLite file read completely at open, kept in memory as managed objects, and written back
// in one transaction per save by a writer thread of its own (StoreWriter), so that a save never waits on the disk.
// Main thread only: no mutex here; what crosses to the writer is a copy of the save's rows, and what crosses to the
// thread that puts a backup in place is that backup's closed copy. One opener per store at a time (StoreLock).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ObjectModel.h"
#include "Platform/ObjectStore/SqliteStore.h"

namespace Platform {

class StoreWriter;

struct StoreOptions {
    // Adds columns for attributes the file does not have yet. Without it such a file does not open.
    bool migrate = false;
    // Empty keeps SQLite's default. Allowed: OFF, NORMAL, FULL, EXTRA.
    std::string synchronous;
    // Empty keeps SQLite's default. Allowed: DELETE, TRUNCATE, PERSIST, MEMORY, WAL, OFF.
    std::string journalMode;

    // The options the application opens its store with: migration on, synchronous NORMAL, journal DELETE.
    static StoreOptions standard();
};

// Orders a fetch by one attribute. Absent values come first in ascending order; texts compare by code point,
// or ignoring case when asked. Equal keys keep the order of the next descriptor, then insertion order.
struct SortDescriptor {
    std::string key;
    bool ascending = true;
    bool caseInsensitive = false;
};

class ObjectContext {
public:
    using Predicate = std::function<bool(const ManagedObject&)>;
    using Observer = std::function<void(ManagedObject& object, std::string_view key)>;
    using ObserverId = uint64_t;

    // Opens or creates the store (a new file gets mode 0600), creates or migrates its tables and reads every
    // object, running each one's awakeFromFetch. None, with `error` set, when any of that fails, when another
    // opener holds the store (see StoreLock), or when an existing file holds no store (an empty file is
    // damage, never taken for a new store). Rows of entities the model does not know are left out (and logged).
    static std::unique_ptr<ObjectContext> open(const std::filesystem::path& file,
                                               std::shared_ptr<const ObjectModel> model,
                                               const StoreOptions& options, std::string* error = nullptr);
    ~ObjectContext();
    ObjectContext(const ObjectContext&) = delete;
    ObjectContext& operator=(const ObjectContext&) = delete;

    const ObjectModel& model() const { return *_model; }
    const std::filesystem::path& storePath() const { return _path; }
    // Whether this open created the store's file.
    bool isNewStore() const;

    // A new object of a concrete entity, visible to fetches at once. Throws std::invalid_argument for an
    // unknown or abstract entity.
    ManagedObject::Ptr insertNewObject(std::string_view entity);
    template <class T> std::shared_ptr<T> insertNewObject(std::string_view entity)
    {
        return std::dynamic_pointer_cast<T>(insertNewObject(entity));
    }
    // Takes the object out of every relationship and hides it from fetches; the next save removes it.
    void deleteObject(ManagedObject::Ptr object);
    // How many objects of the entity's root entity were inserted or deleted so far: whoever keeps something per
    // object sees by it that objects came or went without its knowing. 0 for an unknown entity.
    uint64_t insertsAndDeletions(std::string_view entity) const;

    // The objects of the entity and its sub-entities, unsaved inserts included and deleted ones left out,
    // in insertion order unless sorted. Throws std::invalid_argument for an unknown entity.
    std::vector<ManagedObject::Ptr> fetch(std::string_view entity, const Predicate& where = {},
                                          const std::vector<SortDescriptor>& sort = {}) const;
    template <class T>
    std::vector<std::shared_ptr<T>> fetch(std::string_view entity, const Predicate& where = {},
                                          const std::vector<SortDescriptor>& sort = {}) const
    {
        std::vector<std::shared_ptr<T>> result;
        for (auto& object : fetch(entity, where, sort))
            if (auto typed = std::dynamic_pointer_cast<T>(object))
                result.push_back(std::move(typed));
        return result;
    }

    // Sets one attribute on many objects at once (objects of other contexts, and deleted ones, are left out): for an
    // owner that keeps such numbers for every object and tells of their changes itself. The values are kept and
    // saved like any other, but their changes are not announced to observers (each object's own didSetValue still
    // runs) and the objects do not count as updated; a save hands them to the writer as they are, not as rows. False
    // when the attribute is unknown or a value is one its type cannot hold: those are left out, the others set.
    struct NumberSet {
        ManagedObject* object;
        uint64_t number;
    };
    bool setNumbers(std::string_view attribute, const std::vector<NumberSet>& numbers);

    // Changes not saved yet, or saves that could not be written (they wait for the next try).
    bool hasChanges() const;
    // Hands every insert, change, deletion and relationship change to the writer, which writes them in one
    // transaction after the saves before (a process killed meanwhile keeps those saves that were written, each
    // whole). What reads the file (validate, a backup, closing) waits for them first. False, with `error`, when
    // a save before could not be written: its changes are kept and tried again now, with these. Either way the
    // objects count as saved: their changes are the writer's.
    bool save(std::string* error = nullptr);
    // Waits until every save is written, trying one that failed again: for a caller that must know (quitting, a
    // save the user hears the outcome of). False, with `error`, when one could not be; it is kept for the next try.
    bool finishSaves(std::string* error = nullptr);
    // Checks the file's integrity (SQLite's quick check); every row was already read at open.
    bool validate(std::string* error = nullptr);
    // A consistent copy of the saved store, written beside `file` and renamed over it (mode 0600). A new store,
    // or one without saved objects, never replaces an existing `file`, and a store whose saves could not be written
    // is not copied: false, with `error` set.
    bool backupTo(const std::filesystem::path& file, std::string* error = nullptr);
    // The same copy a slice at a time, for a store too large to copy at once: `startBackup` refuses as `backupTo`
    // does (and replaces a copy under way), each `continueBackup` copies up to `pages` pages. The copy follows
    // the saves made meanwhile. The slice that copies the last page leaves the sync and the rename to a thread of
    // its own and answers `copied`, as do the slices after it until the copy is in place (done) or could not be
    // put there (failed). A step of all pages waits for that, as do `backupTo`, `startBackup` and the context's
    // end (which log a failure no step told).
    using BackupStep = SqliteStore::Backup::Step;
    bool startBackup(const std::filesystem::path& file, std::string* error = nullptr);
    BackupStep continueBackup(int pages, std::string* error = nullptr);
    bool isBackingUp() const { return _backup != nullptr || _placing.valid(); }

    // Calls `observer` after each change of `key` on `object`. A null object observes every object and an
    // empty key every key. Observers of an object end when it leaves the store (its deletion saved, or an
    // unsaved insert deleted).
    ObserverId addObserver(const ManagedObject* object, std::string key, Observer observer);
    void removeObserver(ObserverId id);

private:
    friend class ManagedObject;
    ObjectContext(std::filesystem::path path, std::shared_ptr<const ObjectModel> model,
                  std::unique_ptr<SqliteStore> store);

    struct LinkChange {
        const RelationshipDescription* relationship;   // the side that owns the link table
        ManagedObject* source;
        ManagedObject* destination;
        bool added;
        int64_t sequence;
    };
    struct ObserverEntry {
        const ManagedObject* object;
        std::string key;
        // Shared: a change holds on to it while it runs, without copying it.
        std::shared_ptr<const Observer> observer;
    };

    bool load(std::string* error);
    bool holdsSavedObjects() const;
    // Waits for a copy on its way into place whose outcome no step will tell; a failure is logged.
    void settlePlacement();
    // A new store, or one without saved objects, never replaces an existing backup.
    bool mayReplaceBackup(const std::filesystem::path& file, std::string* error) const;
    void adopt(const ManagedObject::Ptr& object, const EntityDescription& entity, int64_t primaryKey);
    void markChanged(ManagedObject& object);
    // Notes that the attribute is about to take the value, for the next save to write it.
    void noteSet(ManagedObject& object, uint32_t attribute, const Value& value);
    // What a save writes of a changed object: the whole row of an insert, else the attributes set since the last
    // save.
    SqliteStore::ObjectRow updatedRow(ManagedObject& object);
    void didChange(ManagedObject& object, std::string_view key);
    bool link(ManagedObject& object, const RelationshipDescription& relationship, ManagedObject::Ptr other,
              bool add);
    void forget(ManagedObject& object);

    std::filesystem::path _path;
    std::shared_ptr<const ObjectModel> _model;
    std::unique_ptr<SqliteStore> _store;
    std::unique_ptr<SqliteStore::Backup> _backup; // after the store: it ends first
    // The last slice's copy being synced and renamed into place; the outcome is why that failed, if it did.
    std::future<std::optional<std::string>> _placing;
    std::unique_ptr<StoreWriter> _writer; // after both: it ends before them
    // Per root entity, by primary key: insertion order.
    std::map<const EntityDescription*, std::map<int64_t, ManagedObject::Ptr>> _objects;
    std::map<const EntityDescription*, int64_t> _nextPrimaryKey;
    std::map<const EntityDescription*, uint64_t> _insertsAndDeletions;
    std::vector<ManagedObject::Ptr> _changed;
    std::vector<LinkChange> _linkChanges;
    SqliteStore::NumberUpdates _numbers;
    int64_t _nextLinkSequence = 1;
    int _silence = 0;   // while awakeFromFetch runs
    std::map<ObserverId, ObserverEntry> _observers;
    std::multimap<std::pair<const ManagedObject*, std::string>, ObserverId> _observerIndex;
    ObserverId _nextObserverId = 1;
};

} // namespace Platform
