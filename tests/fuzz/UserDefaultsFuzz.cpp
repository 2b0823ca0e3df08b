// The user-defaults file as it is found at start-up: whatever it holds, loading must not crash, and an
// unreadable file is moved aside rather than lost.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "Platform/UserDefaults.h"
#include "ScratchFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchFolder folder;
  const std::filesystem::path file = folder.Write("defaults.plist", data, size);
  {
    Platform::UserDefaults defaults(file);
    defaults.dictionaryRepresentation();
    defaults.stringForKey("DownloadFolder");
    defaults.integerForKey("MaxTaskActive");
    if (!defaults.corruptCopy().empty() && !std::filesystem::exists(defaults.corruptCopy())) __builtin_trap();
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder.path)) std::filesystem::remove(entry.path());
  return 0;
}
