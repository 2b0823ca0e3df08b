#pragma once
// The store's files: their names, and putting the backup back in place of a damaged store.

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

} // namespace Platform::StoreFiles
