/*
 * Reads the older program's SQLite store and recreates its tags and downloads through the tagger
 * and the tasker. Rows are first read whole into dictionaries keyed by column name; tags are then
 * made, the task-to-tag relations read, and tasks built last, because each task looks up its tags
 * by name. An unfinished download is taken from its package on disk when one can be loaded,
 * otherwise from its row. A row that cannot be used is skipped and the import goes on.
 */
#include "Model/Store/KavoImportHelper.h"

#include "Model/Helpers/RecordPaths.h"
#include "Model/ModelLog.h"
#include "Model/Records/TaskStates.h"
#include "Model/Records/TaskWrapper.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/Folders.h"

#include <QtCore/QDebug>

#include <sqlite3.h>

#include <memory>

namespace fs = std::filesystem;
using Platform::Dictionary;
using Platform::Value;

namespace {

// Rows marked deleted are left out here, so nothing later tests for them. The column names double
// as the dictionary keys looked up below, so a renamed column would read as absent.
constexpr std::string_view kTasksQuery =
    "select Z_PK,Z_ENT,Z_OPT,ZELAPSEDTIMESEC,ZFILESIZE,ZISDELETEDTASK,ZISSCHEDULED,ZISSUSPENDED,ZLOADEDSIZE,"
    "ZPRIORITY,ZSTATE\r\n,ZTYPE,ZUID,ZUPLOADED,ZISDIR,ZISDIRPARENT,ZISSECUREFTP,ZSERVERPORT, ZTHREADSCOUNT, "
    "ZUSEAUTHORIZATION,ZCOMPLETETIME, ZCREATETIME\r\n, ZSEEDRATIO, ZTARGETFILEPATH, ZTORRENTFILEPATH, ZCOMMENT, "
    "ZCONTENTTYPE, ZREFERRER, ZURL, ZURLREDIRECT, ZUSERNAME\r\n, ZUSERPASSWORD, ZTORRENTFILESPRIORITY from "
    "ZKAVOTASK where ZISDELETEDTASK=0;";
constexpr std::string_view kTagsQuery =
    "SELECT ZKAVOTAG.Z_PK,ZKAVOTAG.Z_ENT,ZKAVOTAG.Z_OPT,ZKAVOTAG.ZISCHECKED,ZKAVOTAG.ZISOTHER,ZKAVOTAG.ZORDER,"
    "ZKAVOTAG.ZPOSITION,\r\nZKAVOTAG.ZRATING,ZKAVOTAG.ZICONPATH,ZKAVOTAG.ZPATH,ZKAVOTAG.ZNAME,"
    "ZKAVOTAG.ZAUTOFILTERDATA FROM ZKAVOTAG";
// The left join keeps a relation whose tag no longer exists, with a NULL name; such a row gets no
// "ZNAME" key and is passed over when tags are set.
constexpr std::string_view kRelationsQuery =
    "select 'Z_1TASKS'.'Z_2TASKS','ZKAVOTAG'.'ZNAME' from 'Z_1TASKS'\r\nleft join 'ZKAVOTAG' on "
    "'Z_1TASKS'.'Z_1TAGS' = 'ZKAVOTAG'.'Z_PK'";

// Row columns passed on as the task attributes of the same meaning. The target path is set on its own:
// the older store kept it decoded already.
constexpr std::pair<std::string_view, std::string_view> kTaskValues[] = {
    {"ZURL", "url"},   {"ZREFERRER", "referrer"}, {"ZCOMMENT", "comment"},
    {"ZTYPE", "type"}, {"ZSTATE", "state"},       {"ZFILESIZE", "fileSize"},
};
// Kept apart from the values above because these are turned into booleans before they are passed
// on.
constexpr std::pair<std::string_view, std::string_view> kTaskFlags[] = {
    {"ZISDIR", "isDir"},           {"ZISDIRPARENT", "isDirParent"}, {"ZISSCHEDULED", "isScheduled"},
    {"ZISSECUREFTP", "isSecureFtp"}, {"ZISSUSPENDED", "isSuspended"},
};

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

// Null when the column is absent, was NULL or holds something other than text, so callers need one
// test for all three.
const std::string* text(const Dictionary& row, std::string_view column)
{
    return Platform::lookup(row, column).asString();
}

} // namespace

fs::path KavoImportHelper::findOldKavoBase()
{
    return Platform::Folders::applicationSupport() / "Tarvex Software" / "Kavo" / "KavoData.sql";
}

std::vector<Dictionary> KavoImportHelper::executeQuery(std::string_view sql, sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    // The length is passed because a string view need not end in a zero. A query that fails to
    // prepare, say for a missing table, is logged and gives no rows, which callers cannot tell
    // from an empty table.
    if (sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &statement, nullptr) != SQLITE_OK) {
        qCWarning(kavoModel, "Error . '%s'", sqlite3_errmsg(db));
        return {};
    }
    std::vector<Dictionary> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        Dictionary row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const char* name = sqlite3_column_name(statement, column);
            // SQLite types belong to the value, not the column, so the type is asked for again in
            // every row.
            switch (sqlite3_column_type(statement, column)) {
            case SQLITE_INTEGER:
                row.emplace(name, int64_t(sqlite3_column_int64(statement, column)));
                break;
            case SQLITE_FLOAT:
                row.emplace(name, sqlite3_column_double(statement, column));
                break;
            case SQLITE_TEXT:
                // Text and blobs are copied because SQLite's pointers last only until the next
                // step. The explicit byte count keeps any zero bytes inside the text.
                row.emplace(name, std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                              size_t(sqlite3_column_bytes(statement, column))));
                break;
            case SQLITE_BLOB: {
                const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, column));
                row.emplace(name, Platform::Data(bytes, bytes + sqlite3_column_bytes(statement, column)));
                break;
            }
            default: // NULL: no key
                break;
            }
        }
        rows.push_back(std::move(row));
    }
    sqlite3_reset(statement);
    sqlite3_finalize(statement);
    return rows;
}

std::optional<std::vector<RVUrl::Ptr>> KavoImportHelper::importData()
{
    sqlite3* handle = nullptr;
    // Read-only opening never creates the file, so a missing older store ends in "no value", while
    // an opened store with nothing to import gives an empty list.
    const int opened = sqlite3_open_v2(findOldKavoBase().c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
    // Owned before the result is checked, because SQLite usually hands out a handle even when
    // opening fails, and it must be closed too.
    const std::unique_ptr<sqlite3, CloseDatabase> db(handle);
    if (opened != SQLITE_OK)
        return std::nullopt;
    _tasks = executeQuery(kTasksQuery, db.get());
    _tags = executeQuery(kTagsQuery, db.get());
    createTags();
    // Must be filled before the tasks are made: each of them searches this list for its tags.
    _relations = executeQuery(kRelationsQuery, db.get());
    return createTasks();
}

void KavoImportHelper::createTags()
{
    for (const Dictionary& row : _tags) {
        const std::string* name = text(row, "ZNAME");
        if (!name)
            continue;
        const RVTag::Ptr tag = _tagger->addTagWithName(*name);
        if (!tag)
            continue;
        // Copied as it is: the tag reads its rule back with its own checks.
        if (const Platform::Data* rule = Platform::lookup(row, "ZAUTOFILTERDATA").asData())
            tag->setAutoFilterData(*rule);
        if (const std::string* path = text(row, "ZPATH"))
            tag->setPath(*path);
    }
}

std::vector<RVUrl::Ptr> KavoImportHelper::createTasks()
{
    std::vector<RVUrl::Ptr> tasks;
    for (const Dictionary& row : _tasks) {
        if (RVUrl::Ptr task = createFromDict(row))
            tasks.push_back(std::move(task));
    }
    return tasks;
}

RVUrl::Ptr KavoImportHelper::createFromDict(const Dictionary& row)
{
    const Value& type = Platform::lookup(row, "ZTYPE");
    const std::string* url = text(row, "ZURL");
    // Only rows of type 0 with a URL the tasker does not know yet are taken. A null result makes
    // the caller drop the row, so importing again does not double a download that is still listed.
    if (!type.isInteger() || type.toInt64() != 0 || !url || _tasker->isUrlExist(*url))
        return nullptr;

    RVUrl::Ptr task;
    const std::string* target = text(row, "ZTARGETFILEPATH");
    // A finished download skips the package search and is built from its row.
    if (Platform::lookup(row, "ZSTATE").toInt64() != TaskState::finished && target) {
        const fs::path package = TaskWrapper::pathForTarget(RecordPaths::expandTilde(*target));
        // With an error code, a path that is missing or cannot be read counts as no directory
        // instead of throwing.
        std::error_code ec;
        if (fs::is_directory(package, ec)) {
            bool isExists = false;
            task = _tasker->loadTaskInfoFromFile(package, isExists);
            // A package some loaded task already owns is not taken over a second time.
            if (task && isExists)
                return nullptr;
            if (task)
                task->setIsSuportResumeValue(true);
        }
    }
    // Reached when there was no package or it could not be loaded. Absent columns are left out of
    // the attributes, so the tasker sees a missing key and not an empty value.
    if (!task) {
        Dictionary attributes;
        for (const auto& [column, attribute] : kTaskValues) {
            if (const Value& value = Platform::lookup(row, column); !value.isAbsent())
                attributes.emplace(attribute, value);
        }
        for (const auto& [column, attribute] : kTaskFlags) {
            if (const Value& value = Platform::lookup(row, column); !value.isAbsent())
                attributes.emplace(attribute, value.toBool());
        }
        task = _tasker->createNewTaskWithDict(attributes);
        if (!task)
            return nullptr;
        // Set only on a task built from its row; one loaded from a package keeps the path it came
        // with.
        if (target)
            task->setDecodedTargetFilePath(RecordPaths::expandTilde(*target));
    }

    // The count is stored in 8 bits, so the range is checked before narrowing: 300 would otherwise
    // become 44. Outside 1 to 255, a count loaded with the package stands, and only a task without
    // one gets the quick-add default.
    const Value& threads = Platform::lookup(row, "ZTHREADSCOUNT");
    if (threads.isInteger() && threads.toInt64() >= 1 && threads.toInt64() <= 255)
        task->setThreadsCountValue(uint8_t(threads.toInt64()));
    else if (task->threadsCount().isAbsent())
        task->setThreadsCountValue(KavoTasker::quickAddThreadsCount);
    const bool useAuthorization = Platform::lookup(row, "ZUSEAUTHORIZATION").toBool();
    task->setUseAuthorizationValue(useAuthorization);
    // A name or password left in a row whose authorization is switched off is not carried over.
    if (useAuthorization) {
        if (const std::string* name = text(row, "ZUSERNAME"))
            task->setUserName(*name);
        // The older version kept the password in plain text; here it is stored enciphered only.
        if (const std::string* password = text(row, "ZUSERPASSWORD")) {
            // The order matters: the enciphering call takes no argument and works on the password
            // the task already holds.
            task->setUserPassword(*password);
            task->encriptPassword();
        }
    }
    // Applies to both kinds of task, so the row's loaded size also replaces the one read from a
    // package.
    if (const Value& loaded = Platform::lookup(row, "ZLOADEDSIZE"); !loaded.isAbsent())
        task->setLoadedSize(loaded);
    setTagsForTask(task, Platform::lookup(row, "Z_PK").toInt64());
    return task;
}

void KavoImportHelper::setTagsForTask(const RVUrl::Ptr& task, int64_t primaryKey)
{
    // A task has one relation per tag, so the search does not stop at the first match. With the
    // pairs (12, "Music"), (12, "Video") and (13, "Music"), the task with key 12 gets both tags.
    // The keys are the older store's own and serve only for this matching.
    for (const Dictionary& relation : _relations) {
        const std::string* name = text(relation, "ZNAME");
        if (name && Platform::lookup(relation, "Z_2TASKS").toInt64() == primaryKey)
            task->addTagsObject(_tagger->tagWithName(*name));
    }
}
