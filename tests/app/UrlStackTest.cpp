// The URL stack: each URL waits once, and telling whether one waits does not grow with the stack.
#include "App/Intake/UrlStack.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string urlNumber(size_t i)
{
    return "http://127.0.0.1/" + std::to_string(i) + ".bin";
}

// Sized so that comparing each new URL with every waiting one (some 4.5e10 comparisons) cannot end within the
// test's time limit, while a look-up per URL takes well under a second.
TEST(UrlStackTest, AHugeListIsStackedOnceEachWithoutComparingEveryPair)
{
    constexpr size_t count = 300000;
    UrlStack stack;
    for (size_t i = 0; i < count; ++i)
        ASSERT_TRUE(stack.add({{"url", urlNumber(i)}}, std::nullopt)) << i;
    for (size_t i = 0; i < count; i += 997) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(stack.add({{"url", urlNumber(i)}, {"referrer", "http://other/"}}, std::nullopt));
    }
    EXPECT_FALSE(stack.add({{"url", "http://127.0.0.1/a b.bin"}}, "http://127.0.0.1/a b.bin"));
    EXPECT_EQ(stack.size(), count);

    // A URL that has left the stack may wait again.
    EXPECT_EQ(Platform::lookup(*stack.takeOldest(), "url").toString(), urlNumber(0));
    EXPECT_TRUE(stack.add({{"url", urlNumber(0)}}, std::nullopt));
    stack.clear();
    EXPECT_TRUE(stack.add({{"url", urlNumber(1)}}, std::nullopt));
    EXPECT_EQ(stack.size(), 1u);
}

} // namespace
