// Containers let go a slice per pass of the main loop: none of a large one's elements in the call, at most a slice
// in each pass after it, and every one in the end; a small one at once.
#include "Model/Helpers/FreeInSlices.h"
#include "support/QtEventLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Elements = std::vector<std::weak_ptr<int>>;

size_t aliveOf(const Elements& elements)
{
    return size_t(std::count_if(elements.begin(), elements.end(), [](const auto& weak) { return !weak.expired(); }));
}

// Fills a container of `count` elements, keeping a weak reference to each, and hands it over.
using Release = std::function<Elements(size_t count)>;

Elements releaseVector(size_t count)
{
    std::vector<std::shared_ptr<int>> held;
    Elements elements;
    for (size_t i = 0; i < count; ++i) {
        held.push_back(std::make_shared<int>(int(i)));
        elements.push_back(held.back());
    }
    FreeInSlices::release(std::move(held));
    return elements;
}

Elements releaseMap(size_t count)
{
    std::map<size_t, std::shared_ptr<int>> held;
    Elements elements;
    for (size_t i = 0; i < count; ++i)
        elements.push_back(held.emplace(i, std::make_shared<int>(int(i))).first->second);
    FreeInSlices::release(std::move(held));
    return elements;
}

TEST(FreeInSlicesTest, ALargeContainerGoesASliceAPassAndASmallOneAtOnce)
{
    TestSupport::application();
    constexpr size_t slice = FreeInSlices::elementsPerSlice;
    struct Case {
        std::string what;
        Release release;
        size_t count;
    };
    const Case cases[] = {
        {"a vector of three slices and a bit", releaseVector, 3 * slice + 5},
        {"a map of three slices and a bit", releaseMap, 3 * slice + 5},
        {"a vector of one slice", releaseVector, slice},
        {"a map of one slice", releaseMap, slice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Elements elements = c.release(c.count);
        const bool large = c.count > slice;
        EXPECT_EQ(aliveOf(elements), large ? c.count : 0);
        for (size_t alive = aliveOf(elements), passes = 0; alive > 0 && passes < 100; ++passes) {
            QCoreApplication::processEvents();
            const size_t now = aliveOf(elements);
            EXPECT_GE(now + slice, alive) << "after pass " << passes;
            alive = now;
        }
        EXPECT_EQ(aliveOf(elements), 0u);
    }
}

// A caller dropping large containers again and again holds at most one of them besides: while one is let go, the
// next of its kind goes at once, and once it is gone the next is let go in slices again.
TEST(FreeInSlicesTest, WhileOneIsLetGoTheNextOfItsKindGoesAtOnce)
{
    TestSupport::application();
    constexpr size_t count = 2 * FreeInSlices::elementsPerSlice;
    const Elements first = releaseVector(count);
    const Elements second = releaseVector(count);
    EXPECT_EQ(aliveOf(first), count);
    EXPECT_EQ(aliveOf(second), 0u);
    EXPECT_TRUE(TestSupport::runLoopUntil([&] { return aliveOf(first) == 0; }));
    const Elements third = releaseVector(count);
    EXPECT_EQ(aliveOf(third), count);
    EXPECT_TRUE(TestSupport::runLoopUntil([&] { return aliveOf(third) == 0; }));
}

} // namespace
