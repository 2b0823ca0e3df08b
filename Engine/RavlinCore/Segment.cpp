#include "RavlinCore/Segment.h"

#include <algorithm>
#include <string>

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
    const int64_t parentEnd = std::min(parent->position, segment.start + segment.remaining);
    segment.countedByParent = std::max<int64_t>(0, parentEnd - segment.position);
  }
}

std::optional<std::string> SegmentMapProblem(const std::vector<DownloadNode>& map, int64_t fileSize) {
  if (map.empty()) return std::nullopt;
  if (fileSize <= 0) return "ranges of a file of unknown size";
  if (map.size() > kMaxSegmentMapRanges) return std::to_string(map.size()) + " ranges";
  const auto range = [](const DownloadNode& node) {
    return "range " + std::to_string(node.start) + "+" + std::to_string(node.length);
  };
  // End of the last non-empty range so far.
  int64_t end = 0;
  for (const DownloadNode& node : map) {
    if (node.start < 0 || node.length < 0 || node.start > fileSize || node.length > fileSize - node.start) {
      return range(node) + " outside a file of " + std::to_string(fileSize) + " bytes";
    }
    if (node.length == 0) continue;
    if (node.start < end) return range(node) + " overlaps or precedes the range before it";
    end = node.start + node.length;
  }
  return std::nullopt;
}
