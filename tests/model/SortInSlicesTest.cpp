// A sort in slices ends as a plain sort does, however it is cut, and a slice past its deadline goes on by one run
// or one merge only.
#include "Model/Helpers/SortInSlices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

TEST(SortInSlicesTest, EndsAsAPlainSortOneRunOrMergeASlicePastItsDeadline)
{
    struct Case {
        const char* what;
        size_t count;
        size_t run;
    };
    const Case cases[] = {
        {"nothing", 0, 4},
        {"fewer than a run", 3, 4},
        {"exactly a run", 4, 4},
        {"a run and one more", 5, 4},
        {"a power of two of runs", 64, 4},
        {"runs and a short last one, levels with an odd run out", 77, 4},
        {"runs of one", 33, 1},
    };
    const auto less = [](int a, int b) { return a < b; };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Many equal values, out of order.
        std::vector<int> items;
        for (size_t i = 0; i < test.count; ++i)
            items.push_back(int(i * 7919 % 13));
        std::vector<int> expected = items;
        std::sort(expected.begin(), expected.end());

        std::vector<int> sliced = items;
        SortInSlices<int, decltype(less)> slices(sliced, less, test.run);
        size_t calls = 1;
        while (!slices.sortSome(std::chrono::steady_clock::time_point::min()))
            ++calls;
        EXPECT_EQ(sliced, expected);
        // The runs, then each level's merges (an odd run out is a merge of its own), one a call.
        size_t runs = (test.count + test.run - 1) / test.run;
        size_t steps = runs;
        for (; runs > 1; runs = (runs + 1) / 2)
            steps += (runs + 1) / 2;
        EXPECT_EQ(calls, std::max<size_t>(steps, 1));

        std::vector<int> whole = items;
        SortInSlices<int, decltype(less)> atOnce(whole, less, test.run);
        EXPECT_TRUE(atOnce.sortSome(std::chrono::steady_clock::time_point::max()));
        EXPECT_EQ(whole, expected);
    }
}

} // namespace
