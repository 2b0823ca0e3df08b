#pragma once
// Takes over the tags and the URL tasks of the older version's store ("KavoData.sql", read with SQLite,
// never written). Unfinished tasks whose package still exists are rebuilt from it so that they resume.
// Made for one import; nothing is saved here, the caller saves.

#include "Model/Records/RVUrl.h"
#include "Platform/Value.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

struct sqlite3;
class KavoTagger;
class KavoTasker;

class KavoImportHelper {
public:
    // "Tarvex Software/Kavo/KavoData.sql" in the user's application support folder.
    static std::filesystem::path findOldKavoBase();

    KavoTagger* tagger() const { return _tagger; }
    void setTagger(KavoTagger* tagger) { _tagger = tagger; }
    KavoTasker* tasker() const { return _tasker; }
    void setTasker(KavoTasker* tasker) { _tasker = tasker; }

    // The tasks made; none when the older store cannot be opened.
    std::optional<std::vector<RVUrl::Ptr>> importData();

    // One dictionary per row: column name -> value (64-bit integer, real, UTF-8 text or data); a NULL
    // column has no key. No rows (and a console line) when the statement cannot be prepared.
    static std::vector<Platform::Dictionary> executeQuery(std::string_view sql, sqlite3* db);

    // The steps of the import, over the rows read.
    void createTags();
    std::vector<RVUrl::Ptr> createTasks();
    RVUrl::Ptr createFromDict(const Platform::Dictionary& row);
    void setTagsForTask(const RVUrl::Ptr& task, int64_t primaryKey);

private:
    std::vector<Platform::Dictionary> _tasks;
    std::vector<Platform::Dictionary> _tags;
    std::vector<Platform::Dictionary> _relations;
    KavoTagger* _tagger = nullptr;
    KavoTasker* _tasker = nullptr;
};
