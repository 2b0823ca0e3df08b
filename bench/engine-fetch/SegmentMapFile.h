#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "RavlinCore/DownloadEntity.h"

// A job's remaining ranges beside its partial file, the whole file's size, and which version of the remote
// file its bytes are from. An XML property list whose root dictionary holds "ranges", an array in the
// application's segment-map form (one dictionary {length, start} per range), "size", an integer, and
// "validator", a string.
struct SegmentMap {
  std::vector<DownloadNode> ranges;
  // The partial file grows as bytes arrive, so it is shorter than the whole file while its tail is missing.
  int64_t fileSize = 0;
  std::string validator;  // empty when the server named none
};

// Replaces the file in one step (a synced temporary file renamed over it), so a run killed at any moment
// leaves the old map or the new one. False when it could not be written.
bool WriteSegmentMap(const std::string& path, const SegmentMap& map);

// The map, or nothing when the file is missing, not a map of this form, or its ranges cannot describe a
// file of its size (see SegmentMapProblem); problem then says why, or is empty when there is no file.
std::optional<SegmentMap> ReadSegmentMap(const std::string& path, std::string& problem);
