#pragma once
// A scratch home for a benchmark of the controller: HOME and the XDG folders inside it, the user defaults there,
// and the task store filled by TaskStoreSeed. Under KAVO_BENCH_DIR when set, else the temp folder.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "Model/Records/KavoModel.h"
#include "Platform/Folders.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "Platform/ObjectStore/StoreFiles.h"
#include "Platform/UserDefaults.h"
#include "TaskStoreSeed.h"

namespace SeededHome {

// `name` prefixes the folder's name; the caller removes the folder it answers.
inline std::filesystem::path make(const std::string& name, int taskCount, int tagCount) {
  namespace fs = std::filesystem;
  const char* base = std::getenv("KAVO_BENCH_DIR");
  std::string pattern = ((base && *base) ? fs::path(base) : fs::temp_directory_path()) / (name + ".XXXXXX");
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch home");
  const fs::path home = pattern;
  setenv("HOME", home.c_str(), 1);
  for (const auto& [variable, folder] : {std::pair{"XDG_CONFIG_HOME", ".config"},
                                         {"XDG_DATA_HOME", ".local/share"},
                                         {"XDG_STATE_HOME", ".local/state"},
                                         {"XDG_CACHE_HOME", ".cache"}})
    setenv(variable, (home / folder).c_str(), 1);
  Platform::UserDefaults::setStandardFile(Platform::UserDefaults::fileForDomain("com.tarvex.Kavo3"));
  const fs::path folder = Platform::Folders::applicationFiles();
  fs::create_directories(folder);
  std::string error;
  auto context = Platform::ObjectContext::open(folder / Platform::StoreFiles::storeFileName, KavoModel::model(),
                                               Platform::StoreOptions::standard(), &error);
  if (!context) throw std::runtime_error(error);
  TaskStoreSeed::fill(*context, Platform::Folders::downloads(), taskCount, tagCount, 6);
  return home;
}

}  // namespace SeededHome
