#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <vector>

#include "RavlinCore/Segment.h"

namespace {

std::shared_ptr<Segment> MakeSegment(int64_t position, int64_t remaining, int32_t owner = 0) {
  auto segment = std::make_shared<Segment>();
  segment->owner = owner;
  segment->start = position;
  segment->position = position;
  segment->remaining = remaining;
  return segment;
}

// The worker of a segment writes n bytes of it.
void Advance(Segment& segment, int64_t n) {
  segment.position += n;
  segment.remaining = std::max<int64_t>(0, segment.remaining - n);
}

TEST(SegmentTest, SplitTakesTheUpperHalfAndConfirmShortensTheParent) {
  struct Case {
    int64_t position;
    int64_t remaining;
    int64_t parentAdvance;  // bytes the parent's worker writes between split and confirmation
    int64_t splitStart;
    int64_t splitRemaining;
    int64_t parentRemainingAfterConfirm;
  };
  const Case cases[] = {
      {100, 7, 0, 104, 3, 4},  // odd: the lower part keeps the extra byte, 100..103
      {100, 8, 0, 104, 4, 4},
      {0, 1, 0, 1, 0, 1},
      {0, 3276801, 0, 1638401, 1638400, 1638401},
      {100, 7, 2, 104, 3, 2},  // the parent went on meanwhile and stops where the split begins
      {100, 7, 4, 104, 3, 0},
      {100, 7, 6, 104, 3, 0},  // the parent already passed the split point
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << "+" << c.remaining << " advance " << c.parentAdvance);
    auto parent = MakeSegment(c.position, c.remaining, 0);
    auto split = SplitSegment(parent, 3);

    EXPECT_EQ(split->parent, parent);
    EXPECT_EQ(split->owner, 3);
    EXPECT_FALSE(split->confirmed);
    EXPECT_EQ(split->start, c.splitStart);
    EXPECT_EQ(split->position, c.splitStart);
    EXPECT_EQ(split->remaining, c.splitRemaining);
    // Until confirmation the parent keeps its whole range.
    EXPECT_EQ(parent->remaining, c.remaining);
    EXPECT_EQ(parent->position, c.position);

    Advance(*parent, c.parentAdvance);
    ConfirmSegment(*split);
    EXPECT_TRUE(split->confirmed);
    EXPECT_EQ(parent->remaining, c.parentRemainingAfterConfirm);
  }
}

// A stored map is taken only when it can be what is missing of the file.
TEST(SegmentTest, StoredMapMustDescribeTheFile) {
  // Every other byte missing, one range each: more ranges than any job leaves.
  const auto sparse = [](size_t count) {
    std::vector<DownloadNode> map;
    for (size_t i = 0; i < count; ++i) map.push_back({static_cast<int64_t>(2 * i), 1});
    return map;
  };
  struct Case {
    const char* name;
    std::vector<DownloadNode> map;
    int64_t fileSize;
    bool sound;
  };
  const Case cases[] = {
      {"nothing missing", {}, 1000, true},
      {"the whole file", {{0, 1000}}, 1000, true},
      {"ranges that touch", {{0, 10}, {10, 990}}, 1000, true},
      {"empty ranges anywhere inside", {{0, 0}, {100, 200}, {150, 0}, {1000, 0}}, 1000, true},
      {"as many ranges as allowed", sparse(kMaxSegmentMapRanges), 2 * kMaxSegmentMapRanges, true},
      {"one range too many", sparse(kMaxSegmentMapRanges + 1), 2 * kMaxSegmentMapRanges + 2, false},
      {"45,000 ranges", sparse(45000), 90000, false},
      {"out of order", {{500, 10}, {0, 10}}, 1000, false},
      {"overlapping", {{0, 101}, {100, 10}}, 1000, false},
      {"the same range twice", {{100, 10}, {100, 10}}, 1000, false},
      {"past the end", {{900, 101}}, 1000, false},
      {"starting past the end", {{1001, 0}}, 1000, false},
      {"end overflows", {{10, INT64_MAX}}, 1000, false},
      {"end overflows a huge file", {{INT64_MAX - 5, 10}}, INT64_MAX, false},
      {"negative start", {{-10, 20}}, 1000, false},
      {"open end", {{0, -1}}, 1000, false},
      {"size unknown", {{0, 10}}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> problem = SegmentMapProblem(c.map, c.fileSize);
    EXPECT_EQ(!problem, c.sound) << problem.value_or("");
  }
}

// Two splits of one range confirmed in the other order: the later split point must not hand the
// parent back a range the earlier split has taken.
TEST(SegmentTest, ConfirmNeverLengthensTheParent) {
  auto parent = MakeSegment(0, 100);
  auto first = SplitSegment(parent, 1);  // 50..99
  Advance(*parent, 20);
  auto second = SplitSegment(parent, 2);  // 60..99: the parent has moved on
  ASSERT_EQ(first->start, 50);
  ASSERT_EQ(second->start, 60);

  ConfirmSegment(*first);
  EXPECT_EQ(parent->remaining, 30);
  ConfirmSegment(*second);
  EXPECT_EQ(parent->remaining, 30) << "the parent would fetch 50..59 again";
}

TEST(SegmentTest, SplitKeepsItsParentAliveUntilItGoes) {
  auto parent = MakeSegment(0, 100);
  std::weak_ptr<Segment> watch = parent;
  auto split = SplitSegment(parent, 1);
  EXPECT_EQ(parent.use_count(), 2);

  parent.reset();  // the job's list drops the parent
  EXPECT_FALSE(watch.expired());
  split.reset();
  EXPECT_TRUE(watch.expired());
}

// Repeatedly splits the largest segment while workers write, then lets every worker finish: as long as
// no worker passes a split point before the split is confirmed, every byte is written exactly once.
TEST(SegmentTest, SplitsAndConfirmationsCoverTheFileExactlyOnce) {
  std::mt19937_64 random(20240611);
  for (int round = 0; round < 300; ++round) {
    const int64_t size = std::uniform_int_distribution<int64_t>(1, 400)(random);
    std::vector<int> writes(static_cast<size_t>(size), 0);
    auto write = [&](Segment& segment, int64_t n) {
      n = std::min(n, segment.remaining);
      for (int64_t i = 0; i < n; ++i) ++writes[static_cast<size_t>(segment.position + i)];
      Advance(segment, n);
    };

    std::vector<std::shared_ptr<Segment>> segments{MakeSegment(0, size, 0)};
    for (int step = 0; step < 40; ++step) {
      auto& some = segments[std::uniform_int_distribution<size_t>(0, segments.size() - 1)(random)];
      write(*some, std::uniform_int_distribution<int64_t>(0, 5)(random));

      auto largest = *std::max_element(segments.begin(), segments.end(),
                                       [](auto& a, auto& b) { return a->remaining < b->remaining; });
      if (largest->remaining < 2) continue;
      auto split = SplitSegment(largest, static_cast<int32_t>(segments.size()));
      // The parent's worker may go on, up to the split point, before the new one is answered.
      write(*largest, std::uniform_int_distribution<int64_t>(0, split->start - largest->position)(random));
      ConfirmSegment(*split);
      segments.push_back(split);
    }
    for (auto& segment : segments) write(*segment, segment->remaining);

    for (int64_t i = 0; i < size; ++i) {
      ASSERT_EQ(writes[static_cast<size_t>(i)], 1) << "round " << round << " byte " << i << " of " << size;
    }
  }
}

}  // namespace
