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

// The ranges, or nothing when the file is missing or not a map of this form.
std::optional<std::vector<DownloadNode>> ReadSegmentMap(const std::string& path);
