#pragma once
// The SQLite side of the object store: one table per root entity (its sub-entities share it, told apart by
// Z_ENT), one link table per many-to-many pair, every value bound, never pasted into SQL. One thread at a time:
// the store's writer while it writes, its owner otherwise (see StoreWriter).

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Platform/ObjectStore/ObjectModel.h"
#include "Platform/Value.h"

struct sqlite3;
struct sqlite3_backup;
struct sqlite3_stmt;

namespace Platform {

class StoreLock;
struct StoreOptions;

class SqliteStore {
public:
    struct ObjectRow {
        const EntityDescription* entity;
        int64_t primaryKey;
        // By the entity's attribute index; with `columns`, only those attributes' values, in their order.
        std::vector<Value> values;
        // An update of some attributes only (their indexes, ascending); empty for the whole row.
        std::vector<uint32_t> columns;
    };
    struct LinkRow {
        int64_t source;
        int64_t destination;
        int64_t sequence;
    };
    // One number attribute of one row, set without the rest of the row.
    struct NumberUpdate {
        const EntityDescription* entity;
        int64_t primaryKey;
        uint32_t column;
        uint64_t number;
    };
    // A list of them in blocks of a few thousand: a renumbering of every row grows one without copying it, without
    // touching fresh pages at once, and with an allocation every block rather than every few numbers.
    class NumberUpdates {
    public:
        void push_back(const NumberUpdate& number)
        {
            if (_blocks.empty() || _blocks.back().size() == blockSize) {
                _blocks.emplace_back();
                _blocks.back().reserve(blockSize);
            }
            _blocks.back().push_back(number);
        }
        bool empty() const { return _blocks.empty(); }
        void clear() { _blocks.clear(); }
        // In the order they were added, block by block.
        const std::vector<std::vector<NumberUpdate>>& blocks() const { return _blocks; }

    private:
        // 64 KiB: below the size the allocator maps pages afresh for.
        static constexpr size_t blockSize = 2048;
        std::vector<std::vector<NumberUpdate>> _blocks;
    };

    // Locks the store for this opener (StoreLock), creates a missing file with its tables and mode 0600, applies
    // the options' pragmas and migrates the tables. An existing file without any of the tables (an empty file)
    // is refused, never taken for a new store.
    static std::unique_ptr<SqliteStore> open(const std::filesystem::path& file, const ObjectModel& model,
                                             const StoreOptions& options, std::string* error);
    ~SqliteStore();
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    // The rows and links of one or more saves, to be written in one transaction: inserts, single attributes set
    // (in the order they were set), updates, link changes in the order they were made, then deletions. A later
    // save's changes are appended behind an earlier one's; a row updated again keeps only the latest value of each
    // attribute, so saves that wait together hold each row once.
    class Changes {
    public:
        void insert(ObjectRow row);
        // Written before the updates: a row's update made in the same save holds the later value.
        void setNumbers(NumberUpdates numbers);
        void update(ObjectRow row);
        void link(const RelationshipDescription& relationship, const LinkRow& row, bool added);
        void remove(const EntityDescription& entity, int64_t primaryKey);
        void append(Changes later);
        bool empty() const;

    private:
        friend class SqliteStore;
        struct LinkChange {
            const RelationshipDescription* relationship; // the side that owns the link table
            LinkRow row;
            bool added;
        };
        using RowKey = std::pair<const EntityDescription*, int64_t>; // root entity, primary key
        struct RowKeyHash {
            size_t operator()(const RowKey& key) const;
        };
        // Where each row inserted or updated sits: in `_inserted` (true) or `_updated`, at that index. Made when a
        // later save is first appended.
        void index();
        // The later row's values over the earlier's.
        static void overlay(ObjectRow& earlier, ObjectRow later);
        static void overlay(ObjectRow& earlier, const NumberUpdate& later);

        std::vector<ObjectRow> _inserted;
        NumberUpdates _numbers;
        std::vector<ObjectRow> _updated;
        std::vector<LinkChange> _links;
        std::vector<std::pair<const EntityDescription*, int64_t>> _deleted;
        std::unordered_map<RowKey, std::pair<bool, size_t>, RowKeyHash> _rows;
        bool _indexed = false;
    };

    // Whether this open made the file.
    bool created() const { return _created; }

    // Every row of a root entity's table, by primary key. A row of an entity the model does not know (or of an
    // abstract one) is left out with a log line; `highestKey` counts it too, so no new row takes its key.
    bool readObjects(const EntityDescription& root, std::vector<ObjectRow>& rows, int64_t& highestKey,
                     std::string* error);
    // Every link of a relationship that owns a link table, in the order the links were made.
    bool readLinks(const RelationshipDescription& relationship, std::vector<LinkRow>& rows, std::string* error);

    // Writes the changes in one transaction. On failure nothing is written and `error` says why.
    bool write(const Changes& changes, std::string* error);

    // A copy of the store written beside `file` a slice of pages at a time, then synced and renamed over it (mode
    // 0600). It follows what this connection writes meanwhile. Ended unfinished, it leaves no file behind; it
    // must end before the store does, or once copied at least.
    class Backup {
    public:
        // copied: the copy is whole and closed, not yet in place; done: in place (the object context's steps).
        enum class Step { more, copied, done, failed };
        ~Backup();
        Backup(const Backup&) = delete;
        Backup& operator=(const Backup&) = delete;
        // Copies up to `pages` pages (all that are left when negative); copied once the last one is.
        Step step(int pages, std::string* error);
        // Once copied: syncs the copy, renames it over the file and syncs the folder. It no longer touches the
        // store, so any one thread may do it. A copy that cannot be put in place is removed.
        bool place(std::string* error);

    private:
        friend class SqliteStore;
        Backup(std::filesystem::path file, std::string temporary, sqlite3* copy, sqlite3_backup* backup);
        Step fail(std::string* error, const std::string& problem);
        void end();

        std::filesystem::path _file;
        std::string _temporary; // empty once renamed or removed
        sqlite3* _copy;
        sqlite3_backup* _backup;
    };

    bool quickCheck(std::string* error);
    std::unique_ptr<Backup> startBackup(const std::filesystem::path& file, std::string* error);
    bool backupTo(const std::filesystem::path& file, std::string* error);

private:
    SqliteStore(sqlite3* db, const ObjectModel& model);
    static std::unique_ptr<SqliteStore> connect(const std::filesystem::path& file, const ObjectModel& model,
                                                std::string* error);
    static bool createFile(const std::filesystem::path& file, const ObjectModel& model, std::string* error);
    bool applyPragmas(const StoreOptions& options, std::string* error);
    bool createOrMigrate(bool migrate, std::string* error);
    bool begin(std::string* error);
    bool commit(std::string* error);
    void rollback();
    bool writeRows(const Changes& changes, std::string* error);
    bool insertObject(const EntityDescription& entity, int64_t primaryKey, const std::vector<Value>& values,
                      std::string* error);
    bool updateObject(const ObjectRow& row, std::string* error);
    bool writeNumbers(const NumberUpdates& numbers, std::string* error);
    static Value numberValue(const EntityDescription& entity, const NumberUpdate& number);
    bool deleteObject(const EntityDescription& entity, int64_t primaryKey, std::string* error);
    bool addLink(const RelationshipDescription& relationship, const LinkRow& link, std::string* error);
    bool removeLink(const RelationshipDescription& relationship, int64_t source, int64_t destination,
                    std::string* error);
    sqlite3_stmt* statement(const std::string& sql, std::string* error);
    bool execute(const std::string& sql, std::string* error);
    bool fail(std::string* error, const std::string& what) const;

    sqlite3* _db;
    const ObjectModel& _model;
    std::map<std::string, sqlite3_stmt*> _statements;
    bool _created = false;
    std::unique_ptr<StoreLock> _lock; // released after the database is closed
};

} // namespace Platform
