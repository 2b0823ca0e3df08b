/*
 * Looks up display text by key in named tables kept in one process-wide map. A table is read at
 * its first lookup and stays in memory, so later lookups parse nothing. Loading a table from a
 * file puts it in the same map, replacing what was there; done before the first lookup, it means
 * the resource is not read for that table. One mutex guards the map.
 */
#include "Platform/LocalizedStrings.h"

#include "Platform/PlatformLog.h"
#include "Platform/PropertyList.h"

#include <QtCore/QDebug>

#include <map>
#include <mutex>
#include <optional>

namespace Platform {

namespace {

// The transparent comparator lets a string_view search the map without building a string.
struct Tables {
    std::mutex lock;
    std::map<std::string, Dictionary, std::less<>> loaded;
};

Tables& tables()
{
    static Tables shared;
    return shared;
}

// The dictionary of a strings table; nothing (and reported) when the file is missing or no dictionary.
std::optional<Dictionary> readTable(const std::filesystem::path& file)
{
    std::string error;
    std::optional<Value> root = readXMLPropertyList(file, &error);
    if (root && root->isDictionary())
        return std::move(*root->asDictionary());
    if (root)
        error = "it holds no dictionary";
    qCWarning(kavoPlatform).noquote() << "Strings table" << QString::fromStdString(file.string())
                                      << "is unreadable:" << QString::fromStdString(error);
    return std::nullopt;
}

} // namespace

std::string localizedStringForKey(std::string_view key, std::string_view value, std::string_view table)
{
    if (table.empty())
        table = defaultStringsTable;
    Tables& t = tables();
    // Held through the first read too, so two threads cannot both load a table.
    std::lock_guard guard(t.lock);
    auto it = t.loaded.find(table);
    if (it == t.loaded.end()) {
        // A missing compiled-in table is reported once and stays empty.
        const std::string resource = ":/strings/" + std::string(table) + ".plist";
        it = t.loaded.emplace(std::string(table), readTable(resource).value_or(Dictionary{})).first;
    }
    if (const std::string* text = lookup(it->second, key).asString())
        return *text;
    return std::string(value.empty() ? key : value);
}

bool loadStringsTable(std::string_view table, const std::filesystem::path& file)
{
    // Read before the lock is taken, so lookups don't wait for the disk and a failed read changes
    // nothing.
    std::optional<Dictionary> entries = readTable(file);
    if (!entries)
        return false;
    Tables& t = tables();
    std::lock_guard guard(t.lock);
    t.loaded.insert_or_assign(std::string(table), std::move(*entries));
    return true;
}

} // namespace Platform
