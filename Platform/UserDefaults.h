#pragma once
// User defaults: one XML property list per domain, a dictionary of top-level keys.

#include "Platform/Value.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

class UserDefaults {
public:
    // The application's defaults: $XDG_CONFIG_HOME/com.tarvex.Kavo3.plist unless setStandardFile() chose another.
    static UserDefaults& standardUserDefaults();
    // Points the shared instance at another file (the helper program's own domain, or a test's temp file).
    // Pending changes are written to the old file first; references to the instance stay valid.
    static void setStandardFile(const std::filesystem::path& file);
    // $XDG_CONFIG_HOME/<domain>.plist
    static std::filesystem::path fileForDomain(std::string_view domain);

    // Loads the file. A file that cannot be read as a dictionary is moved aside (see corruptCopy())
    // and reported; the defaults then start empty.
    explicit UserDefaults(std::filesystem::path file);
    ~UserDefaults(); // writes pending changes
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    std::filesystem::path file() const;
    // Where an unreadable file was moved at load; empty when the file was fine (or missing).
    std::filesystem::path corruptCopy() const;

    Value objectForKey(std::string_view key) const; // absent when missing
    void setObject(Value value, std::string_view key); // an absent value removes the key
    void removeObjectForKey(std::string_view key);
    // Sets one entry of the dictionary at `key` in place, the rest not copied: a table that grows by an entry at a
    // time would otherwise cost its whole size for each. An absent value removes the entry; a value at `key` that is
    // not a dictionary is replaced.
    void setObjectInDictionary(Value value, std::string_view entry, std::string_view key);
    // Takes one entry out of the dictionary at `key` in place, for the same reason: none when nothing is at `key`,
    // an absent value when the entry is missing or the value at `key` is not a dictionary (then nothing changes).
    std::optional<Value> takeObjectFromDictionary(std::string_view entry, std::string_view key);

    bool boolForKey(std::string_view key) const;
    int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    std::string stringForKey(std::string_view key) const;
    Array arrayForKey(std::string_view key) const;
    Dictionary dictionaryForKey(std::string_view key) const;
    Dictionary dictionaryRepresentation() const;

    // Writes pending changes atomically. False (and logged) when the file could not be written;
    // the changes then stay pending.
    bool synchronize();

private:
    void openLocked(std::filesystem::path file);
    void load();
    bool writeLocked();

    mutable std::mutex _lock;
    std::filesystem::path _file;
    std::filesystem::path _corruptCopy;
    Dictionary _values;
    bool _dirty = false;
    // Set when an unreadable file could not be moved aside: writing would destroy it.
    bool _writeBlocked = false;
};

} // namespace Platform
