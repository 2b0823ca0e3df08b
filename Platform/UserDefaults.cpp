/*
 * Keeps a dictionary of values in memory under one mutex and mirrors it to a property list file.
 * Loading replaces the whole dictionary, setters change it and raise `_dirty`, and `synchronize`,
 * a switch to another file or the destructor passes pending changes to `writeLocked`. Getters
 * return copies made under the lock, so callers hold nothing that a later change could alter.
 * `openLocked`, `load` and `writeLocked` expect the lock to be held already, and `_lock` is not
 * recursive, so they must not call the public methods.
 */
#include "Platform/UserDefaults.h"

#include "Platform/Folders.h"
#include "Platform/PlatformLog.h"
#include "Platform/PropertyList.h"

#include <QtCore/QDebug>

#include <chrono>
#include <system_error>

namespace Platform {

namespace fs = std::filesystem;

namespace {

// A free name next to the file for an unreadable copy: "<name>.corrupt", then "<name>.corrupt-<n>".
fs::path corruptName(const fs::path& file)
{
    fs::path candidate = file;
    candidate += ".corrupt";
    std::error_code ec;
    // `symlink_status` does not follow links, so a dangling link counts as a taken name too. With
    // "x.plist.corrupt" and "x.plist.corrupt-1" present, the loop ends on "x.plist.corrupt-2".
    for (int n = 1; fs::exists(fs::symlink_status(candidate, ec)) && n < 1000; ++n) {
        candidate = file;
        candidate += ".corrupt-" + std::to_string(n);
    }
    return candidate;
}

} // namespace

UserDefaults& UserDefaults::standardUserDefaults()
{
    // Built on first use and destroyed at normal program exit, where the destructor writes what is
    // still pending.
    static UserDefaults shared(fileForDomain(Folders::applicationIdentifier));
    return shared;
}

void UserDefaults::setStandardFile(const fs::path& file)
{
    // The first call here also loads the default file before the switch, since the shared instance
    // is constructed on that one.
    UserDefaults& shared = standardUserDefaults();
    std::lock_guard guard(shared._lock);
    shared.openLocked(file);
}

fs::path UserDefaults::fileForDomain(std::string_view domain)
{
    return Folders::configHome() / (std::string(domain) + ".plist");
}

UserDefaults::UserDefaults(fs::path file)
{
    std::lock_guard guard(_lock);
    openLocked(std::move(file));
}

UserDefaults::~UserDefaults()
{
    std::lock_guard guard(_lock);
    if (_dirty)
        writeLocked();
}

void UserDefaults::openLocked(fs::path file)
{
    // Must come before `_file` changes, or the old domain's changes would land in the new file. On
    // construction `_dirty` is still false, so nothing is written.
    if (_dirty)
        writeLocked();
    _file = std::move(file);
    _corruptCopy.clear();
    _values.clear();
    _dirty = false;
    // The block belongs to the previous file; `load` sets it again if the new one needs it.
    _writeBlocked = false;
    load();
}

void UserDefaults::load()
{
    std::error_code ec;
    // A missing file is the normal first start: the values stay empty and nothing is marked dirty,
    // so no file appears until something is set.
    if (!fs::exists(_file, ec))
        return;
    std::string error;
    std::optional<Value> root = readXMLPropertyList(_file, &error);
    if (root && root->isDictionary()) {
        _values = std::move(*root->asDictionary());
        return;
    }
    if (root)
        error = "the top level is not a dictionary";
    // Keep the unreadable file for the user; never write over it.
    const fs::path aside = corruptName(_file);
    fs::rename(_file, aside, ec);
    if (ec) {
        // Set values still work in memory, but every `writeLocked` is refused until `openLocked`
        // switches files.
        _writeBlocked = true;
        qCWarning(kavoPlatform).noquote() << "User defaults" << QString::fromStdString(_file.string())
                                          << "are unreadable (" << QString::fromStdString(error)
                                          << ") and could not be moved aside:" << QString::fromStdString(ec.message())
                                          << "- changes will not be saved";
        return;
    }
    _corruptCopy = aside;
    qCWarning(kavoPlatform).noquote() << "User defaults" << QString::fromStdString(_file.string()) << "are unreadable ("
                                      << QString::fromStdString(error) << "); moved to"
                                      << QString::fromStdString(aside.string()) << "and starting empty";
}

fs::path UserDefaults::file() const
{
    std::lock_guard guard(_lock);
    return _file;
}

fs::path UserDefaults::corruptCopy() const
{
    std::lock_guard guard(_lock);
    return _corruptCopy;
}

Value UserDefaults::objectForKey(std::string_view key) const
{
    std::lock_guard guard(_lock);
    // `lookup` returns a reference into `_values`; the copy for the caller is made before the
    // guard lets go.
    return lookup(_values, key);
}

void UserDefaults::setObject(Value value, std::string_view key)
{
    // Handled before the lock is taken, because `removeObjectForKey` locks for itself and a second
    // lock on this thread would deadlock.
    if (value.isAbsent()) {
        removeObjectForKey(key);
        return;
    }
    std::lock_guard guard(_lock);
    _values.insert_or_assign(std::string(key), std::move(value));
    _dirty = true;
}

void UserDefaults::setObjectInDictionary(Value value, std::string_view entry, std::string_view key)
{
    std::lock_guard guard(_lock);
    auto found = _values.find(key);
    // An absent value for a missing key also passes here, so it leaves an empty dictionary at
    // `key`.
    if (found == _values.end() || !found->second.isDictionary())
        found = _values.insert_or_assign(std::string(key), Dictionary{}).first;
    Dictionary& entries = *found->second.asDictionary();
    if (value.isAbsent())
        entries.erase(std::string(entry));
    else
        entries.insert_or_assign(std::string(entry), std::move(value));
    _dirty = true;
}

std::optional<Value> UserDefaults::takeObjectFromDictionary(std::string_view entry, std::string_view key)
{
    std::lock_guard guard(_lock);
    const auto found = _values.find(key);
    if (found == _values.end())
        return std::nullopt;
    Dictionary* entries = found->second.asDictionary();
    if (!entries)
        return Value();
    const auto taken = entries->find(entry);
    if (taken == entries->end())
        return Value();
    // Moved out before the erase, which destroys the node that `taken` refers to.
    Value value = std::move(taken->second);
    entries->erase(taken);
    _dirty = true;
    return value;
}

void UserDefaults::removeObjectForKey(std::string_view key)
{
    std::lock_guard guard(_lock);
    auto it = _values.find(key);
    // Removing a missing key leaves `_dirty` alone and so causes no write.
    if (it == _values.end())
        return;
    _values.erase(it);
    _dirty = true;
}

bool UserDefaults::boolForKey(std::string_view key) const
{
    // The typed getters convert the copy from `objectForKey` outside the lock; a missing key
    // arrives as an absent value, for which the conversion gives its default fallback.
    return objectForKey(key).toBool();
}

int64_t UserDefaults::integerForKey(std::string_view key) const
{
    return objectForKey(key).toInt64();
}

double UserDefaults::doubleForKey(std::string_view key) const
{
    return objectForKey(key).toDouble();
}

std::string UserDefaults::stringForKey(std::string_view key) const
{
    return objectForKey(key).toString();
}

Array UserDefaults::arrayForKey(std::string_view key) const
{
    return objectForKey(key).toArray();
}

Dictionary UserDefaults::dictionaryForKey(std::string_view key) const
{
    return objectForKey(key).toDictionary();
}

Dictionary UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard guard(_lock);
    return _values;
}

bool UserDefaults::synchronize()
{
    std::lock_guard guard(_lock);
    // With nothing pending this succeeds without touching the disk, even while writing is blocked.
    return !_dirty || writeLocked();
}

bool UserDefaults::writeLocked()
{
    if (_writeBlocked) {
        qCWarning(kavoPlatform).noquote() << "User defaults not saved: the unreadable"
                                          << QString::fromStdString(_file.string()) << "is still in the way";
        return false;
    }
    std::string error;
    std::error_code ec;
    // `ec` is not looked at: if the folder could not be made, the write below fails and reports
    // it.
    fs::create_directories(_file.parent_path(), ec);
    if (!writePropertyList(_file, Value(_values), 0600, &error)) {
        qCWarning(kavoPlatform).noquote() << "User defaults not saved to" << QString::fromStdString(_file.string())
                                          << ":" << QString::fromStdString(error);
        return false;
    }
    // Cleared only after a successful write, so a failed one is tried again at the next call.
    _dirty = false;
    return true;
}

} // namespace Platform
