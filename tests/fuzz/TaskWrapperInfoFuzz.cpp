// The task description ("download.plist") of a package that may come from anywhere: never credentials, ids
// or paths, whatever the file holds.
#include <cstddef>
#include <cstdint>

#include "Model/Records/TaskWrapper.h"
#include "ScratchFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchFolder folder;
  const TaskWrapper wrapper(folder.path);
  folder.Write(std::string(TaskWrapper::infoFileName), data, size);
  if (const auto info = wrapper.readInfo()) {
    for (const char* key : {"userName", "userPassword", "encPassword", "uid", "state", "targetFilePath"}) {
      if (info->contains(key)) __builtin_trap();
    }
  }
  return 0;
}
