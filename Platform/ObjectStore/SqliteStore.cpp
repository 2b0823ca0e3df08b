#include "Platform/ObjectStore/SqliteStore.h"

#include <QtCore/QString>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sqlite3.h>
#include <tuple>
#include <unistd.h>

#include "Platform/ObjectStore/AttributeValue.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "Platform/ObjectStore/StoreLock.h"
#include "Platform/PlatformLog.h"

namespace Platform {

namespace {

// Model names are plain identifiers; quoting keeps SQL keywords among them harmless.
std::string sqlName(std::string_view name)
{
    return "\"" + std::string(name) + "\"";
}

// The relationship "tags" of the entity "Task" gives "Z_Task_tags", quotes included. Entity names
// cannot begin with "Z_", so a link table never collides with an entity's table. createOrMigrate
// builds the same name without quotes; the two must stay alike.
std::string linkTable(const RelationshipDescription& relationship)
{
    return sqlName("Z_" + relationship.entity->name() + "_" + relationship.name);
}

// The columns of a root entity's table: the attributes of every entity of its family.
std::vector<AttributeDescription> familyAttributes(const ObjectModel& model, const EntityDescription& root)
{
    // attributes() already holds the inherited ones, so a parent's attribute turns up again in
    // each sub-entity and `seen` drops the repeats. A root with x and sub-entities adding y and z
    // gives x, y, z. readObjects relies on this order to find its result columns.
    std::vector<AttributeDescription> columns;
    std::set<std::string> seen;
    for (const EntityDescription* entity : model.entities())
        if (&entity->rootEntity() == &root)
            for (auto& attribute : entity->attributes())
                if (seen.insert(attribute.name).second)
                    columns.push_back(attribute);
    return columns;
}

std::vector<const EntityDescription*> rootEntities(const ObjectModel& model)
{
    std::vector<const EntityDescription*> roots;
    for (const EntityDescription* entity : model.entities())
        if (!entity->superentity())
            roots.push_back(entity);
    return roots;
}

// Only these values ever reach a PRAGMA statement; the caller's text is just compared against them.
const char* allowedValue(const std::string& value, std::initializer_list<const char*> allowed)
{
    for (const char* candidate : allowed)
        if (strcasecmp(value.c_str(), candidate) == 0)
            return candidate;
    return nullptr;
}

// How long a statement waits for SQLite's own lock (a backup or a reader elsewhere) before it fails.
constexpr int busyTimeoutMs = 5000;

// The link itself is examined, not its target, so a dangling symbolic link counts as present. So
// does a path whose status cannot be read: only a definite "not found" lets open create a store.
bool present(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

// Also serves directories, with O_DIRECTORY in `flags`: syncing a directory makes a name just
// added to it last through a crash.
bool syncFile(const std::filesystem::path& path, int flags)
{
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

// Takes over `db`, which may be null when SQLite could not even allocate a connection.
SqliteStore::SqliteStore(sqlite3* db, const ObjectModel& model) : _db(db), _model(model) {}

// Statements go first, because sqlite3_close refuses a connection that still has some and would
// leave it open. An unfinished Backup holds the connection in the same way, so it has to end
// before its store does.
SqliteStore::~SqliteStore()
{
    for (auto& [sql, prepared] : _statements)
        sqlite3_finalize(prepared);
    sqlite3_close(_db);
}

// Returns null with `error` set when any step fails; the half-opened store and its lock are then
// released on the way out.
std::unique_ptr<SqliteStore> SqliteStore::open(const std::filesystem::path& file, const ObjectModel& model,
                                               const StoreOptions& options, std::string* error)
{
    // Taken before the file is looked for, so that two openers cannot both find it absent and both
    // create it.
    std::unique_ptr<StoreLock> lock = StoreLock::acquire(file, error);
    if (!lock)
        return nullptr;
    const bool created = !present(file);
    if (created && !createFile(file, model, error))
        return nullptr;
    std::unique_ptr<SqliteStore> store = connect(file, model, error);
    if (!store)
        return nullptr;
    store->_lock = std::move(lock);
    store->_created = created;
    if (!store->applyPragmas(options, error) || !store->createOrMigrate(options.migrate, error))
        return nullptr;
    return store;
}

std::unique_ptr<SqliteStore> SqliteStore::connect(const std::filesystem::path& file, const ObjectModel& model,
                                                  std::string* error)
{
    // Without SQLITE_OPEN_CREATE a missing file is an error here, never a new empty database.
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // SQLite usually hands back a connection even when opening fails. Wrapping it before `rc` is
    // checked lets fail read its message and the destructor close it.
    std::unique_ptr<SqliteStore> store(new SqliteStore(db, model));
    if (rc != SQLITE_OK) {
        store->fail(error, "cannot open " + file.string());
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    return store;
}

// A new store appears whole: its tables are made in a private temporary file (SQLite gives its journal the
// same mode) that is then linked into place. So a file at the store's name without tables is never one of
// ours half made, and open can refuse it.
bool SqliteStore::createFile(const std::filesystem::path& file, const ObjectModel& model, std::string* error)
{
    // The temporary file lies beside the final one because a hard link cannot cross file systems.
    // mkostemp replaces the X's in place, so `temporary` then holds the real name.
    std::string temporary = file.string() + ".new-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // mode 0600
    if (fd < 0) {
        if (error)
            *error = "cannot create " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    bool made;
    {
        // The store lives only in this block: its connection must be closed, with everything
        // written, before the file is synced and linked below.
        std::unique_ptr<SqliteStore> store = connect(temporary, model, error);
        // The temporary file is still empty, and createOrMigrate refuses an empty file unless the
        // store is marked as created.
        if (store)
            store->_created = true;
        made = store && store->createOrMigrate(true, error);
    }
    // Synced before it gets its name, so the name never stands for contents that are not on disk.
    // link fails if the name already exists, where rename would replace the file that holds it.
    if (made && (!syncFile(temporary, O_RDONLY) || ::link(temporary.c_str(), file.c_str()) != 0)) {
        if (error)
            *error = "cannot create " + file.string() + ": " + std::strerror(errno);
        made = false;
    }
    ::unlink(temporary.c_str());
    // Makes the new name durable. The result is not used: the store is in place either way.
    if (made)
        syncFile(file.parent_path().empty() ? "." : file.parent_path(), O_RDONLY | O_DIRECTORY);
    return made;
}

bool SqliteStore::applyPragmas(const StoreOptions& options, std::string* error)
{
    // An empty option leaves SQLite's own setting alone; an unknown one fails the opening instead
    // of being ignored. Case does not matter: "full" is sent as "FULL".
    if (!options.synchronous.empty()) {
        const char* value = allowedValue(options.synchronous, {"OFF", "NORMAL", "FULL", "EXTRA"});
        if (!value) {
            if (error)
                *error = "unknown synchronous mode " + options.synchronous;
            return false;
        }
        if (!execute(std::string("PRAGMA synchronous=") + value, error))
            return false;
    }
    if (!options.journalMode.empty()) {
        const char* value =
            allowedValue(options.journalMode, {"DELETE", "TRUNCATE", "PERSIST", "MEMORY", "WAL", "OFF"});
        if (!value) {
            if (error)
                *error = "unknown journal mode " + options.journalMode;
            return false;
        }
        if (!execute(std::string("PRAGMA journal_mode=") + value, error))
            return false;
    }
    return true;
}

// Compares the tables in the file with those the model needs and adds what is missing, all in one
// transaction: a refusal or an error halfway leaves the schema as it was.
bool SqliteStore::createOrMigrate(bool migrate, std::string* error)
{
    // Reading the schema is also the first read of the file: a file that is no database fails here.
    sqlite3_stmt* tables =
        statement("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
                  error);
    if (!tables)
        return false;
    std::set<std::string> existing;
    int rc;
    while ((rc = sqlite3_step(tables)) == SQLITE_ROW)
        existing.insert(reinterpret_cast<const char*>(sqlite3_column_text(tables, 0)));
    // Ends the read before the transaction begins. The message of a failed step survives the
    // reset, so fail can still report it.
    sqlite3_reset(tables);
    if (rc != SQLITE_DONE)
        return fail(error, "cannot read the store's tables");
    // A file we did not just make must hold a store already: an empty one is damage, not a new store.
    if (existing.empty() && !_created) {
        if (error)
            *error = "the store holds no tables: an empty or damaged file, not a new store";
        return false;
    }
    // A new file gets its tables whatever the options; an existing one changes only when migration is on.
    bool mayChange = migrate || _created;

    sqlite3_stmt* columnsOf = statement("SELECT name FROM pragma_table_info(?1)", error);
    if (!columnsOf || !begin(error))
        return false;
    // For mismatches found by comparison, where SQLite has no message of its own. It undoes
    // whatever the transaction has already added.
    auto refuse = [&](const std::string& what) {
        rollback();
        if (error)
            *error = what;
        return false;
    };

    for (const EntityDescription* root : rootEntities(_model)) {
        auto columns = familyAttributes(_model, *root);
        if (!existing.count(root->name())) {
            if (!mayChange)
                return refuse("the store has no table for " + root->name() + " and migration is off");
            // Z_PK is SQLite's row id under another name, and Z_ENT holds the name of the row's
            // own entity, which tells sub-entities apart in the shared table.
            std::string sql = "CREATE TABLE " + sqlName(root->name()) +
                              " (\"Z_PK\" INTEGER PRIMARY KEY, \"Z_ENT\" TEXT NOT NULL";
            for (auto& column : columns)
                sql += ", " + sqlName(column.name) + " " + AttributeValue::columnType(column.type);
            if (!execute(sql + ")", error)) {
                rollback();
                return false;
            }
            // A table just made has every column, so there is nothing to compare.
            continue;
        }
        std::set<std::string> present;
        sqlite3_bind_text(columnsOf, 1, root->name().c_str(), -1, SQLITE_TRANSIENT);
        while ((rc = sqlite3_step(columnsOf)) == SQLITE_ROW)
            present.insert(reinterpret_cast<const char*>(sqlite3_column_text(columnsOf, 0)));
        // Needed before the next root's name can be bound: SQLite refuses to bind to a statement
        // that is still being stepped.
        sqlite3_reset(columnsOf);
        if (rc != SQLITE_DONE) {
            // Called before rollback, whose own statement would replace the error message that
            // fail reads.
            fail(error, "cannot read the columns of " + root->name());
            rollback();
            return false;
        }
        // Every table made here has both columns, so a table without them came from elsewhere and
        // is not altered.
        if (!present.count("Z_PK") || !present.count("Z_ENT"))
            return refuse("the table " + root->name() + " does not belong to an object store");
        // Added attributes become new, empty columns; columns of removed attributes are left alone.
        for (auto& column : columns) {
            if (present.count(column.name))
                continue;
            if (!mayChange)
                return refuse("the store lacks " + root->name() + "." + column.name + " and migration is off");
            if (!execute("ALTER TABLE " + sqlName(root->name()) + " ADD COLUMN " + sqlName(column.name) + " " +
                             AttributeValue::columnType(column.type),
                         error)) {
                rollback();
                return false;
            }
        }
    }

    for (const RelationshipDescription* relationship : _model.linkRelationships()) {
        // The name without quotes, as sqlite_master lists it; sqlName adds them for the statements
        // below.
        std::string table = "Z_" + relationship->entity->name() + "_" + relationship->name;
        if (existing.count(table))
            continue;
        if (!mayChange)
            return refuse("the store has no table for " + relationship->entity->name() + "." +
                          relationship->name + " and migration is off");
        // The primary key allows each pair of source and destination once, which addLink counts on
        // to replace a link. That key finds links by source; the index is there to find them by
        // destination.
        if (!execute("CREATE TABLE " + sqlName(table) +
                         " (\"Z_SOURCE\" INTEGER NOT NULL, \"Z_DESTINATION\" INTEGER NOT NULL, "
                         "\"Z_SEQUENCE\" INTEGER NOT NULL, PRIMARY KEY (\"Z_SOURCE\", \"Z_DESTINATION\"))",
                     error) ||
            !execute("CREATE INDEX " + sqlName(table + "_DESTINATION") + " ON " + sqlName(table) +
                         " (\"Z_DESTINATION\")",
                     error)) {
            rollback();
            return false;
        }
    }
    return commit(error);
}

// Appends the rows of one root's whole family, in key order. On failure, the rows read so far stay
// in `rows`.
bool SqliteStore::readObjects(const EntityDescription& root, std::vector<ObjectRow>& rows, int64_t& highestKey,
                              std::string* error)
{
    auto columns = familyAttributes(_model, root);
    // The key and the entity take result columns 0 and 1, so family attribute i is found in column
    // i + 2.
    std::string sql = "SELECT \"Z_PK\", \"Z_ENT\"";
    for (auto& column : columns)
        sql += ", " + sqlName(column.name);
    sql += " FROM " + sqlName(root.name()) + " ORDER BY \"Z_PK\"";
    sqlite3_stmt* select = statement(sql, error);
    if (!select)
        return false;

    // Per entity: the result column of each of its attributes.
    std::map<std::string, std::pair<const EntityDescription*, std::vector<int>>, std::less<>> layouts;
    // Abstract entities get no layout, so a row that names one is skipped like a row of an unknown
    // entity.
    for (const EntityDescription* entity : _model.entities()) {
        if (&entity->rootEntity() != &root || entity->isAbstract())
            continue;
        // Holds, for each attribute of the entity in its own order, the result column to read.
        // With family columns x, y, z, an entity that has x and z gets {2, 4}.
        std::vector<int> at;
        for (auto& attribute : entity->attributes())
            for (size_t i = 0; i < columns.size(); ++i)
                if (columns[i].name == attribute.name)
                    at.push_back(int(i) + 2);
        layouts[entity->name()] = {entity, std::move(at)};
    }

    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        const int64_t primaryKey = sqlite3_column_int64(select, 0);
        // Raised before the entity is checked, so the key of a skipped row counts too and a key
        // chosen above the highest cannot collide with it. It is only ever raised, so one variable
        // can gather the maximum over several calls.
        highestKey = std::max(highestKey, primaryKey);
        // The text belongs to SQLite and lasts only until the next step, hence the copy into
        // `name`.
        auto text = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
        std::string name = text ? text : "";
        auto layout = layouts.find(name);
        if (layout == layouts.end()) {
            // One row nobody can read must not cost every other one; it stays in the file untouched.
            qCWarning(kavoPlatform).noquote()
                << "Store: skipping row" << primaryKey << "of" << QString::fromStdString(root.name())
                << "of the unknown entity" << QString::fromStdString(name);
            continue;
        }
        const auto& [entity, at] = layout->second;
        // The empty column list marks a full row: `values` then holds every attribute of the
        // entity, in attributes() order.
        ObjectRow row{entity, primaryKey, {}, {}};
        row.values.reserve(at.size());
        for (size_t i = 0; i < at.size(); ++i)
            row.values.push_back(AttributeValue::column(select, at[i], entity->attributes()[i].type));
        rows.push_back(std::move(row));
    }
    sqlite3_reset(select);
    return rc == SQLITE_DONE || fail(error, "cannot read " + root.name());
}

bool SqliteStore::readLinks(const RelationshipDescription& relationship, std::vector<LinkRow>& rows,
                            std::string* error)
{
    // Sorted by sequence over the whole table, so the links of any one source also come out in
    // their stored order.
    sqlite3_stmt* select = statement("SELECT \"Z_SOURCE\", \"Z_DESTINATION\", \"Z_SEQUENCE\" FROM " +
                                         linkTable(relationship) + " ORDER BY \"Z_SEQUENCE\"",
                                     error);
    if (!select)
        return false;
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW)
        rows.push_back({sqlite3_column_int64(select, 0), sqlite3_column_int64(select, 1),
                        sqlite3_column_int64(select, 2)});
    sqlite3_reset(select);
    return rc == SQLITE_DONE || fail(error, "cannot read " + relationship.entity->name() + "." + relationship.name);
}

// The number as the attribute keeps it (the object store checked that it can).
Value SqliteStore::numberValue(const EntityDescription& entity, const NumberUpdate& number)
{
    // `column` is a position in the entity's attributes(), not a column of the table. A number the
    // type cannot hold would become an empty Value.
    return AttributeValue::normalized(entity.attributes()[number.column].type, Value(number.number)).value_or(Value());
}

size_t SqliteStore::Changes::RowKeyHash::operator()(const RowKey& key) const
{
    // Keys pair the root entity with the primary key, because primary keys are unique per root
    // table only. The product is taken before the exclusive or, so it scatters just the primary
    // key's hash, which is often the plain number.
    return std::hash<const void*>()(key.first) ^ std::hash<int64_t>()(key.second) * 0x9e3779b97f4a7c15ULL;
}

void SqliteStore::Changes::insert(ObjectRow row)
{
    // The map gives the list a row is in (true for _inserted, false for _updated) and its position
    // there. The size before the push is the position this row is about to get.
    if (_indexed)
        _rows[{&row.entity->rootEntity(), row.primaryKey}] = {true, _inserted.size()};
    _inserted.push_back(std::move(row));
}

// Takes numbers set later than everything already gathered here. Once the set is indexed, a number
// for a row it holds is folded into that row: numbers are written before updates, so left in the
// list it would be overwritten by an older update.
void SqliteStore::Changes::setNumbers(NumberUpdates numbers)
{
    // The usual single save: the whole list is moved in without looking at each number.
    if (!_indexed && _numbers.empty()) {
        _numbers = std::move(numbers);
        return;
    }
    for (const std::vector<NumberUpdate>& block : numbers.blocks())
        for (const NumberUpdate& number : block) {
            if (_indexed) {
                const auto at = _rows.find({&number.entity->rootEntity(), number.primaryKey});
                if (at != _rows.end()) {
                    overlay((at->second.first ? _inserted : _updated)[at->second.second], number);
                    continue;
                }
            }
            _numbers.push_back(number);
        }
}

// Once indexed, each row keeps a single entry: an update of a row that is waiting to be inserted
// changes the insert, and one of a row already updated merges with that update. Numbers still in
// the list need no care, since they are written first and the newer update wins.
void SqliteStore::Changes::update(ObjectRow row)
{
    if (_indexed) {
        // The last two arguments build the map's value, {false, position}. When the key is already
        // there nothing changes, and `at` leads to the earlier row.
        const auto [at, added] = _rows.try_emplace({&row.entity->rootEntity(), row.primaryKey}, false, _updated.size());
        if (!added) {
            overlay((at->second.first ? _inserted : _updated)[at->second.second], std::move(row));
            return;
        }
    }
    _updated.push_back(std::move(row));
}

// Lays a newer version of a row over an older one. An empty column list means all attributes;
// otherwise values[i] belongs to attribute columns[i], and the columns must ascend for the merge
// below to work.
void SqliteStore::Changes::overlay(ObjectRow& earlier, ObjectRow later)
{
    // A full row replaces everything, and clearing the columns marks the result as full too.
    if (later.columns.empty()) {
        earlier.values = std::move(later.values);
        earlier.columns.clear();
        return;
    }
    // In a full row the attribute's position is also the position of its value.
    if (earlier.columns.empty()) {
        for (size_t i = 0; i < later.columns.size(); ++i)
            earlier.values[later.columns[i]] = std::move(later.values[i]);
        return;
    }
    // Both partial: the union of their attributes, the later value where both have one.
    ObjectRow merged{earlier.entity, earlier.primaryKey, {}, {}};
    // Merges two ascending lists. Earlier {1, 4} and later {1, 3} give {1, 3, 4}: on the tie at 1
    // the later value is taken and the earlier one passed over, 3 comes from the later row, and 4
    // from the earlier one.
    size_t a = 0, b = 0;
    while (a < earlier.columns.size() || b < later.columns.size()) {
        const bool takeLater =
            b < later.columns.size() && (a == earlier.columns.size() || later.columns[b] <= earlier.columns[a]);
        if (takeLater && a < earlier.columns.size() && later.columns[b] == earlier.columns[a])
            ++a;
        ObjectRow& from = takeLater ? later : earlier;
        size_t& at = takeLater ? b : a;
        merged.columns.push_back(from.columns[at]);
        merged.values.push_back(std::move(from.values[at]));
        ++at;
    }
    earlier = std::move(merged);
}

// The same for a single number: it replaces the attribute's value if the row has one, and
// otherwise is inserted where the columns stay ascending.
void SqliteStore::Changes::overlay(ObjectRow& earlier, const NumberUpdate& later)
{
    Value value = numberValue(*earlier.entity, later);
    if (earlier.columns.empty()) {
        earlier.values[later.column] = std::move(value);
        return;
    }
    const auto at = std::lower_bound(earlier.columns.begin(), earlier.columns.end(), later.column);
    // Worked out before the insertion, which invalidates `at`. For columns {1, 4} and a number for
    // 3 it is 1, and both lists grow at that place.
    const auto index = at - earlier.columns.begin();
    if (at != earlier.columns.end() && *at == later.column) {
        earlier.values[size_t(index)] = std::move(value);
        return;
    }
    earlier.columns.insert(at, later.column);
    earlier.values.insert(earlier.values.begin() + index, std::move(value));
}

// Links are not merged: the changes are replayed in the order given, so a link added and then
// removed ends up removed.
void SqliteStore::Changes::link(const RelationshipDescription& relationship, const LinkRow& row, bool added)
{
    _links.push_back({&relationship, row, added});
}

void SqliteStore::Changes::remove(const EntityDescription& entity, int64_t primaryKey)
{
    _deleted.emplace_back(&entity, primaryKey);
}

// Built at the first append only, so a save that is never merged does not pay for it. From then on
// insert and update keep it current.
void SqliteStore::Changes::index()
{
    if (_indexed)
        return;
    _indexed = true;
    for (size_t i = 0; i < _inserted.size(); ++i)
        _rows[{&_inserted[i].entity->rootEntity(), _inserted[i].primaryKey}] = {true, i};
    // Runs second so that a row in both lists is found by its update, which is written after its
    // insert and so decides the final values.
    for (size_t i = 0; i < _updated.size(); ++i)
        _rows[{&_updated[i].entity->rootEntity(), _updated[i].primaryKey}] = {false, i};
}

// Every insert goes before every update, link and deletion: a row a later save updates, links or deletes was
// inserted before it, and a deleted row is touched by no later save, so the order of each kind is enough.
void SqliteStore::Changes::append(Changes later)
{
    // Nothing to merge with, so the later set is taken whole, including its index if it has one.
    if (empty()) {
        *this = std::move(later);
        return;
    }
    if (later.empty())
        return;
    index();
    for (ObjectRow& row : later._inserted)
        insert(std::move(row));
    // Before the later save's own updates, which are newer than its numbers.
    setNumbers(std::move(later._numbers));
    for (ObjectRow& row : later._updated)
        update(std::move(row));
    _links.insert(_links.end(), later._links.begin(), later._links.end());
    _deleted.insert(_deleted.end(), later._deleted.begin(), later._deleted.end());
}

bool SqliteStore::Changes::empty() const
{
    return _inserted.empty() && _numbers.empty() && _updated.empty() && _links.empty() && _deleted.empty();
}

// All of the changes reach the file or none do. `changes` is left untouched, so the same set can
// be written again after a failure.
bool SqliteStore::write(const Changes& changes, std::string* error)
{
    if (changes.empty())
        return true;
    if (!begin(error))
        return false;
    if (!writeRows(changes, error)) {
        rollback();
        return false;
    }
    return commit(error);
}

// Stops at the first failure and leaves undoing to the caller, so it must run inside a
// transaction. Within each kind the order of the lists is kept, except for the numbers, which are
// sorted.
bool SqliteStore::writeRows(const Changes& changes, std::string* error)
{
    for (const ObjectRow& row : changes._inserted)
        if (!insertObject(*row.entity, row.primaryKey, row.values, error))
            return false;
    if (!writeNumbers(changes._numbers, error))
        return false;
    for (const ObjectRow& row : changes._updated)
        if (!updateObject(row, error))
            return false;
    for (const Changes::LinkChange& change : changes._links) {
        const bool ok = change.added
                            ? addLink(*change.relationship, change.row, error)
                            : removeLink(*change.relationship, change.row.source, change.row.destination, error);
        if (!ok)
            return false;
    }
    // Removes only the object's own row. Its links stay unless their removal was recorded through
    // link.
    for (const auto& [entity, primaryKey] : changes._deleted)
        if (!deleteObject(*entity, primaryKey, error))
            return false;
    return true;
}

bool SqliteStore::begin(std::string* error)
{
    // IMMEDIATE takes the write lock at once, so waiting for another connection, or giving up on
    // it, happens here and not halfway through the changes.
    return execute("BEGIN IMMEDIATE", error);
}

bool SqliteStore::commit(std::string* error)
{
    if (execute("COMMIT", error))
        return true;
    // A commit that fails, for instance on a busy file, can leave the transaction open, and the
    // next begin would then fail. `error` keeps the commit's message.
    rollback();
    return false;
}

void SqliteStore::rollback()
{
    // SQLite ends the transaction itself after some errors, such as a full disk; autocommit is
    // then back on and there is nothing to roll back.
    if (!sqlite3_get_autocommit(_db))
        sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// `values` must hold all the entity's attributes in attributes() order. The family's other columns
// are not named and so become NULL.
bool SqliteStore::insertObject(const EntityDescription& entity, int64_t primaryKey, const std::vector<Value>& values,
                               std::string* error)
{
    std::string names = "\"Z_PK\", \"Z_ENT\"", marks = "?, ?";
    for (auto& attribute : entity.attributes()) {
        names += ", " + sqlName(attribute.name);
        marks += ", ?";
    }
    sqlite3_stmt* insert =
        statement("INSERT INTO " + sqlName(entity.rootEntity().name()) + " (" + names + ") VALUES (" + marks + ")",
                  error);
    if (!insert)
        return false;
    sqlite3_bind_int64(insert, 1, primaryKey);
    // SQLITE_STATIC makes no copy of the name, so it must stay alive until the bindings are
    // cleared below.
    sqlite3_bind_text(insert, 2, entity.name().c_str(), -1, SQLITE_STATIC);
    for (size_t i = 0; i < values.size(); ++i)
        AttributeValue::bind(insert, int(i) + 3, values[i]);
    int rc = sqlite3_step(insert);
    sqlite3_reset(insert);
    // A reset keeps the bindings. Clearing them leaves the cached statement with no pointer to the
    // name and no hold on the values.
    sqlite3_clear_bindings(insert);
    return rc == SQLITE_DONE || fail(error, "cannot insert into " + entity.name());
}

// Writes all attributes when `columns` is empty, else just those listed. A key that matches no row
// still counts as success, as SQLite reports no error for it.
bool SqliteStore::updateObject(const ObjectRow& row, std::string* error)
{
    const EntityDescription& entity = *row.entity;
    if (entity.attributes().empty())
        return true;
    std::string assignments;
    const size_t count = row.columns.empty() ? entity.attributes().size() : row.columns.size();
    for (size_t i = 0; i < count; ++i) {
        // Columns {1, 3} set the entity's second and fourth attributes with parameters 1 and 2,
        // and the key becomes parameter 3. `values` must therefore be as long as the list of
        // assignments.
        const size_t attribute = row.columns.empty() ? i : row.columns[i];
        assignments += (assignments.empty() ? "" : ", ") + sqlName(entity.attributes()[attribute].name) + " = ?";
    }
    sqlite3_stmt* update = statement(
        "UPDATE " + sqlName(entity.rootEntity().name()) + " SET " + assignments + " WHERE \"Z_PK\" = ?", error);
    if (!update)
        return false;
    for (size_t i = 0; i < row.values.size(); ++i)
        AttributeValue::bind(update, int(i) + 1, row.values[i]);
    sqlite3_bind_int64(update, int(row.values.size()) + 1, row.primaryKey);
    int rc = sqlite3_step(update);
    sqlite3_reset(update);
    sqlite3_clear_bindings(update);
    return rc == SQLITE_DONE || fail(error, "cannot update " + entity.name());
}

// Saves that wait together renumber the same rows again and again (each finished download moves every task behind
// it): only the latest value of each row's number is written, one update a row for all of them, the rows in key
// order so that the table's pages are visited once each.
bool SqliteStore::writeNumbers(const NumberUpdates& numbers, std::string* error)
{
    // Pointers are sorted, not the updates themselves, so `numbers` must stay unchanged until the
    // loop is done.
    std::vector<const NumberUpdate*> sorted;
    for (const std::vector<NumberUpdate>& block : numbers.blocks())
        for (const NumberUpdate& number : block)
            sorted.push_back(&number);
    const auto key = [](const NumberUpdate* number) {
        return std::make_tuple(number->entity, number->primaryKey, number->column);
    };
    // Stable: of one row's number, the one set last comes last.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&key](const NumberUpdate* a, const NumberUpdate* b) { return key(a) < key(b); });
    // Reused from row to row, gathering the columns of one row until the next number belongs to
    // another. The sort has put those columns in ascending order.
    ObjectRow row{nullptr, 0, {}, {}};
    for (size_t at = 0; at < sorted.size(); ++at) {
        const NumberUpdate& number = *sorted[at];
        const NumberUpdate* next = at + 1 < sorted.size() ? sorted[at + 1] : nullptr;
        // An older value of the same number is passed over. For row 7, column 2 set to 5 and then
        // to 6, and column 3 set to 1, give one update with 2 = 6 and 3 = 1.
        if (next && key(next) == key(&number))
            continue;
        row.entity = number.entity;
        row.primaryKey = number.primaryKey;
        row.columns.push_back(number.column);
        row.values.push_back(numberValue(*number.entity, number));
        if (next && next->entity == number.entity && next->primaryKey == number.primaryKey)
            continue;
        if (!updateObject(row, error))
            return false;
        row.columns.clear();
        row.values.clear();
    }
    return true;
}

// The key alone picks the row in the root's table; deleting one that is not there succeeds.
bool SqliteStore::deleteObject(const EntityDescription& entity, int64_t primaryKey, std::string* error)
{
    sqlite3_stmt* remove =
        statement("DELETE FROM " + sqlName(entity.rootEntity().name()) + " WHERE \"Z_PK\" = ?", error);
    if (!remove)
        return false;
    sqlite3_bind_int64(remove, 1, primaryKey);
    int rc = sqlite3_step(remove);
    sqlite3_reset(remove);
    return rc == SQLITE_DONE || fail(error, "cannot delete from " + entity.name());
}

bool SqliteStore::addLink(const RelationshipDescription& relationship, const LinkRow& link, std::string* error)
{
    // Adding a pair that is already linked replaces its row, which amounts to giving the link a
    // new sequence.
    sqlite3_stmt* insert = statement("INSERT OR REPLACE INTO " + linkTable(relationship) +
                                         " (\"Z_SOURCE\", \"Z_DESTINATION\", \"Z_SEQUENCE\") VALUES (?, ?, ?)",
                                     error);
    if (!insert)
        return false;
    sqlite3_bind_int64(insert, 1, link.source);
    sqlite3_bind_int64(insert, 2, link.destination);
    sqlite3_bind_int64(insert, 3, link.sequence);
    int rc = sqlite3_step(insert);
    sqlite3_reset(insert);
    return rc == SQLITE_DONE || fail(error, "cannot link " + relationship.name);
}

// Removing a link that does not exist succeeds.
bool SqliteStore::removeLink(const RelationshipDescription& relationship, int64_t source, int64_t destination,
                             std::string* error)
{
    sqlite3_stmt* remove = statement(
        "DELETE FROM " + linkTable(relationship) + " WHERE \"Z_SOURCE\" = ? AND \"Z_DESTINATION\" = ?", error);
    if (!remove)
        return false;
    sqlite3_bind_int64(remove, 1, source);
    sqlite3_bind_int64(remove, 2, destination);
    int rc = sqlite3_step(remove);
    sqlite3_reset(remove);
    return rc == SQLITE_DONE || fail(error, "cannot unlink " + relationship.name);
}

bool SqliteStore::quickCheck(std::string* error)
{
    sqlite3_stmt* check = statement("PRAGMA quick_check", error);
    if (!check)
        return false;
    // A sound database gives the single row "ok"; otherwise each row names a problem, and they are
    // joined with "; ".
    std::string report;
    int rc;
    while ((rc = sqlite3_step(check)) == SQLITE_ROW) {
        auto line = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        report += (report.empty() ? "" : "; ") + std::string(line ? line : "");
    }
    sqlite3_reset(check);
    if (rc != SQLITE_DONE)
        return fail(error, "cannot check the store");
    if (report == "ok")
        return true;
    if (error)
        *error = "the store is damaged: " + report;
    return false;
}

std::unique_ptr<SqliteStore::Backup> SqliteStore::startBackup(const std::filesystem::path& file, std::string* error)
{
    // Beside the target, so that the rename in Backup::place stays within one file system.
    std::string temporary = file.string() + ".XXXXXX";
    int fd = ::mkstemp(temporary.data());   // mode 0600
    if (fd < 0) {
        if (error)
            *error = "cannot create a file beside " + file.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    ::close(fd);
    sqlite3* copy = nullptr;
    sqlite3_backup* backup = nullptr;
    // The copy is synced whole before it is renamed into place, off the thread that copies it: SQLite's own syncs
    // and journal for it would only make that thread wait for the disk at the copy's last page.
    if (sqlite3_open_v2(temporary.c_str(), &copy, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(copy, "PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr) == SQLITE_OK)
        backup = sqlite3_backup_init(copy, "main", _db, "main");
    if (!backup) {
        // sqlite3_backup_init leaves its error in the destination connection, so the message is
        // read from `copy`, and before `copy` is closed.
        if (error)
            *error = "cannot back up the store to " + file.string() + ": " + sqlite3_errmsg(copy);
        sqlite3_close(copy);
        ::unlink(temporary.c_str());
        return nullptr;
    }
    // From here on the Backup owns the temporary file and both SQLite handles. It reads from this
    // store's connection, so the store must outlive it.
    return std::unique_ptr<Backup>(new Backup(file, std::move(temporary), copy, backup));
}

bool SqliteStore::backupTo(const std::filesystem::path& file, std::string* error)
{
    std::unique_ptr<Backup> backup = startBackup(file, error);
    if (!backup)
        return false;
    // -1 copies all the pages in one step, so "more" can only mean that the store was busy or
    // locked. step sets no error in that case, hence the message here. A copy that is not placed
    // is removed by the Backup's destructor.
    const Backup::Step step = backup->step(-1, error);
    if (step == Backup::Step::more && error)
        *error = "cannot back up the store to " + file.string() + ": the store is busy";
    return step == Backup::Step::copied && backup->place(error);
}

SqliteStore::Backup::Backup(std::filesystem::path file, std::string temporary, sqlite3* copy, sqlite3_backup* backup)
    : _file(std::move(file)), _temporary(std::move(temporary)), _copy(copy), _backup(backup)
{
}

// _copy is null once the copying has ended, and _temporary is empty once the file was placed or
// removed, so nothing is released twice.
SqliteStore::Backup::~Backup()
{
    if (_copy)
        end();
    if (!_temporary.empty())
        ::unlink(_temporary.c_str());
}

void SqliteStore::Backup::end()
{
    // The backup is finished before its destination is closed, since SQLite will not close a
    // connection with a backup under way. After step has finished it, _backup is null and this
    // call does nothing.
    sqlite3_backup_finish(_backup);
    sqlite3_close(_copy);
    _backup = nullptr;
    _copy = nullptr;
}

SqliteStore::Backup::Step SqliteStore::Backup::fail(std::string* error, const std::string& problem)
{
    // `problem` is a string of its own by now, so a message taken from _copy outlives the closing
    // of that connection.
    if (_copy)
        end();
    ::unlink(_temporary.c_str());
    _temporary.clear();
    if (error)
        *error = "cannot back up the store to " + _file.string() + ": " + problem;
    return Step::failed;
}

// Copies up to `pages` pages, or all that remain when negative. After "copied" or "failed" the
// copy is closed, and a further call returns "failed" without setting `error`.
SqliteStore::Backup::Step SqliteStore::Backup::step(int pages, std::string* error)
{
    if (!_copy)
        return Step::failed;
    const int rc = sqlite3_backup_step(_backup, pages);
    // Busy or locked: the next step tries again.
    if (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        return Step::more;
    // Finishing the backup stores its final error in _copy, so it has to come before
    // sqlite3_errcode and sqlite3_errmsg are asked.
    sqlite3_backup_finish(_backup);
    _backup = nullptr;
    if (rc != SQLITE_DONE || sqlite3_errcode(_copy) != SQLITE_OK)
        return fail(error, sqlite3_errmsg(_copy));
    // Closes the copy, so that place syncs a file SQLite is done with.
    end();
    return Step::copied;
}

// To be called once, after step has returned "copied". rename replaces an older backup in one go,
// so the name refers to either the old copy or the complete new one.
bool SqliteStore::Backup::place(std::string* error)
{
    if (!syncFile(_temporary, O_RDONLY) || ::rename(_temporary.c_str(), _file.c_str()) != 0) {
        fail(error, std::strerror(errno));
        return false;
    }
    // The temporary name is gone after the rename; clearing it keeps the destructor from unlinking
    // it.
    _temporary.clear();
    syncFile(_file.parent_path().empty() ? "." : _file.parent_path(), O_RDONLY | O_DIRECTORY);
    return true;
}

// Statements are cached by their exact SQL text and belong to the store: callers reset them but
// never finalize them. The same text yields the same statement, so its uses must not overlap. One
// that fails to prepare is not cached and is tried afresh next time.
sqlite3_stmt* SqliteStore::statement(const std::string& sql, std::string* error)
{
    auto found = _statements.find(sql);
    if (found != _statements.end())
        return found->second;
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v3(_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr) != SQLITE_OK) {
        fail(error, "cannot prepare a statement");
        return nullptr;
    }
    _statements.emplace(sql, prepared);
    return prepared;
}

// For SQL that runs once or returns nothing of interest: it skips the cache and drops any result
// rows.
bool SqliteStore::execute(const std::string& sql, std::string* error)
{
    char* message = nullptr;
    if (sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = message ? message : sqlite3_errstr(sqlite3_errcode(_db));
    sqlite3_free(message);
    return false;
}

// Always returns false, so callers can end with `rc == SQLITE_DONE || fail(...)`. It reads the
// connection's latest error, so it must run before another SQLite call replaces that.
bool SqliteStore::fail(std::string* error, const std::string& what) const
{
    if (error)
        *error = what + ": " + (_db ? sqlite3_errmsg(_db) : "out of memory");
    return false;
}

} // namespace Platform
