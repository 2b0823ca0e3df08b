#include "AppFixture.h"

#include "Platform/ObjectStore/ObjectContext.h"

namespace AppTests {
namespace {

using LaunchTest = AppFixture;

TEST_F(LaunchTest, FreshHomeOpensAStoreAndHandsTheEngineItsSettings)
{
    AppDelegate& delegate = launch();
    ASSERT_NE(delegate.managedObjectContext(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(storeFile()));
    EXPECT_EQ(engine->Settings().Snapshot()->applicationSupportFolder, supportFolder().string());
    EXPECT_TRUE(delegate.isFinishedLoad());
}

} // namespace
} // namespace AppTests
