#pragma once

#include <optional>
#include <string>
#include <vector>

#include "RavlinCore/DownloadEntity.h"

// A job's remaining ranges beside its partial file, in the application's segment-map form: an XML
// property list whose root array holds one dictionary {length, start} per range.

// Replaces the file in one step (a synced temporary file renamed over it), so a run killed at any moment
// leaves the old map or the new one. False when it could not be written.
bool WriteSegmentMap(const std::string& path, const std::vector<DownloadNode>& map);

// A map read back beside its partial file.
struct StoredSegmentMap {
  std::vector<DownloadNode> ranges;
  // The whole file's size. The partial file grows as bytes arrive, so it is shorter than the whole file
  // while its tail is missing: the whole file ends where the last missing range does, or where the
  // partial file does. The server's answer confirms it when the download continues.
  int64_t fileSize = 0;
};

// The map beside a partial file of partSize bytes, or nothing when the file is missing, not a map of
// this form, or its ranges cannot describe a file (see SegmentMapProblem); problem then says why, or is
// empty when there is no file.
std::optional<StoredSegmentMap> ReadSegmentMap(const std::string& path, int64_t partSize, std::string& problem);
