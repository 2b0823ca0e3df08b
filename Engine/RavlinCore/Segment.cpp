#include "RavlinCore/Segment.h"

#include <algorithm>

std::shared_ptr<Segment> SplitSegment(const std::shared_ptr<Segment>& segment, int32_t worker) {
  const int64_t half = segment->remaining / 2;
  // The new segment starts after the lower part, which keeps the odd byte: position + half would
  // leave the last byte of an odd range to nobody.
  const int64_t start = segment->position + (segment->remaining - half);
  auto split = std::make_shared<Segment>();
  split->parent = segment;
  split->owner = worker;
  split->confirmed = false;
  split->start = start;
  split->position = start;
  split->remaining = half;
  return split;
}

void ConfirmSegment(Segment& segment) {
  segment.confirmed = true;
  if (Segment* parent = segment.parent.get()) {
    // Only ever shortens the parent: it must never reach again over a range another split took.
    const int64_t upToSplit = std::max<int64_t>(0, segment.start - parent->position);
    parent->remaining = std::min(parent->remaining, upToSplit);
  }
}
