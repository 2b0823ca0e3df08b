#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RavlinCore/DownloadEntity.h"

// One byte range of a running job and the worker that fetches it. Shared: the job's list holds it,
// and a segment split from it holds it as `parent` until the split one is gone.
// Read and changed only under the job's file lock.
struct Segment {
  std::shared_ptr<Segment> parent;
  int32_t owner = -1;      // worker number, -1 = free
  bool confirmed = true;   // false for a split whose worker has not advanced it yet
  int64_t start = 0;       // where the range began when it was made
  int64_t position = 0;    // next byte to write
  int64_t remaining = 0;   // bytes still to fetch from position, -1 = unknown
  // Bytes from position on that the parent wrote and counted before this split was confirmed: the
  // split's worker writes them again, but they are downloaded once.
  int64_t countedByParent = 0;
};

// Makes a segment for the upper half of `segment`'s remaining range, owned by `worker` and not yet
// confirmed; `segment` itself keeps its range until the split is confirmed. When the remaining count is
// odd the lower part keeps the extra byte. Requires a known remaining count (not -1).
std::shared_ptr<Segment> SplitSegment(const std::shared_ptr<Segment>& segment, int32_t worker);

// Commits a split: the parent's worker stops where `segment` begins. What the parent wrote past that point
// meanwhile is noted in `countedByParent`.
void ConfirmSegment(Segment& segment);

// The most ranges a stored segment map may hold. A job leaves one range per unfinished connection and
// split, far fewer than this; every write of a job walks its list of ranges.
constexpr size_t kMaxSegmentMapRanges = 4096;

// Why `map` cannot be the missing ranges of a file of fileSize bytes, or nothing when it can: at most
// kMaxSegmentMapRanges ranges, in ascending order, none overlapping another, each inside the file
// (start + length computed without overflow). Ranges of length 0 stand for nothing and may lie anywhere
// inside the file. An empty map fits every file; a map of a file of unknown size (0) fits none.
std::optional<std::string> SegmentMapProblem(const std::vector<DownloadNode>& map, int64_t fileSize);
