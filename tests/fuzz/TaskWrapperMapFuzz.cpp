// The segment map ("data.plist") of a package that may come from anywhere: what is read back is a list of
// ranges that describe the task's file, or nothing.
#include <cstddef>
#include <cstdint>

#include "Model/Records/TaskWrapper.h"
#include "RavlinCore/Segment.h"
#include "ScratchFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchFolder folder;
  const TaskWrapper wrapper(folder.path);
  folder.Write(std::string(TaskWrapper::mapFileName), data, size);
  constexpr int64_t kFileSize = 1 << 20;
  if (const auto map = wrapper.readDownloadMap(kFileSize)) {
    if (SegmentMapProblem(*map, kFileSize)) __builtin_trap();
  }
  return 0;
}
