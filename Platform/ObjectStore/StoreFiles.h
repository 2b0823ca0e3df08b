#pragma once
// The store's files: their names, and putting a damaged store aside, with the backup in its place.

#include <filesystem>
#include <string>
#include <string_view>

namespace Platform::StoreFiles {

inline constexpr std::string_view storeFileName = "Kavo3Data.storedata";
inline constexpr std::string_view backupFileName = "Kavo3Data_backup.storedata";

// Moves the backup into the store's place. The damaged store is kept aside as "<store>.damaged-<time>" (with
// its journal, which must not be replayed onto the backup), never deleted. When there is no backup nothing is
// touched. False, with `error` set, when nothing was restored. The store must not be open.
bool restoreFromBackup(const std::filesystem::path& store, const std::filesystem::path& backup,
                       std::string* error = nullptr);

// Moves a store that cannot be read aside as "<store>.damaged-<time>" (with its journal), never deleting it.
// False, with `error` set and nothing moved, when it cannot be moved. The store must not be open.
bool setAside(const std::filesystem::path& store, std::string* error = nullptr);

} // namespace Platform::StoreFiles
