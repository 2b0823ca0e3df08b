#pragma once

#include <optional>
#include <string>
#include <vector>

#include "RavlinCore/DownloadEntity.h"

// A job's remaining ranges beside its partial file, and which version of the remote file its bytes are
// from. An XML property list whose root dictionary holds "ranges", an array in the application's
// segment-map form (one dictionary {length, start} per range), and "validator", a string.
struct SegmentMap {
  std::vector<DownloadNode> ranges;
  std::string validator;  // empty when the server named none
};

// Replaces the file in one step (a synced temporary file renamed over it), so a run killed at any moment
// leaves the old map or the new one. False when it could not be written.
bool WriteSegmentMap(const std::string& path, const SegmentMap& map);

// The map, or nothing when the file is missing or not a map of this form.
std::optional<SegmentMap> ReadSegmentMap(const std::string& path);
