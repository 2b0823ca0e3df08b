#pragma once

#include <cstdint>
#include <memory>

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
};

// Makes a segment for the upper half of `segment`'s remaining range, owned by `worker` and not yet
// confirmed; `segment` itself keeps its range until the split is confirmed. When the remaining count is
// odd the lower part keeps the extra byte. Requires a known remaining count (not -1).
std::shared_ptr<Segment> SplitSegment(const std::shared_ptr<Segment>& segment, int32_t worker);

// Commits a split: the parent's worker stops where `segment` begins.
void ConfirmSegment(Segment& segment);
