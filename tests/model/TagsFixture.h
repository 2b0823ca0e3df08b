#pragma once
// A task store and a Downloads folder in a scratch folder, our strings and file-kind groups, and a tag
// manager over them.

#include "Model/Records/KavoModel.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "Model/Tags/KavoTagger.h"
#include "Model/Tags/RVAutoTagHelper.h"
#include "Platform/LocalizedStrings.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "support/TaskStoreFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace TagsTest {

inline const std::filesystem::path kResources = std::filesystem::path(KAVO_SOURCE_DIR) / "resources";

class TagsFixture : public ::testing::Test {
protected:
    TagsFixture()
    {
        Platform::loadStringsTable(Platform::defaultStringsTable, kResources / "strings/Localizable.plist");
        RVAutoTagHelper::setAutoTagsFile(kResources / "AutoTags.plist");
        std::filesystem::create_directories(downloads);
    }

    void SetUp() override { openStore(); }

    void openStore()
    {
        context = TestSupport::openTaskStore(dir);
        ASSERT_TRUE(context);
        tagger = std::make_unique<KavoTagger>(downloads, [this](const std::string& sender) { reported.push_back(sender); });
        tagger->setManagedObjectContext(context.get());
    }

    // Saves and reads the store again, with a new tag manager.
    void reopen()
    {
        std::string error;
        ASSERT_TRUE(context->save(&error)) << error;
        tagger.reset();
        context.reset();
        openStore();
    }

    // A finished download whose file is written at `path`.
    RVUrl::Ptr finishedTask(const std::filesystem::path& path, const std::string& bytes = "movie bytes")
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        RVUrl::Ptr task = context->insertNewObject<RVUrl>(RVUrl::entityName);
        task->setStateValue(TaskState::finished);
        task->setTargetFilePath(path.string());
        return task;
    }

    static std::vector<std::string> names(const std::vector<RVTag::Ptr>& tags)
    {
        std::vector<std::string> result;
        for (const RVTag::Ptr& tag : tags)
            result.push_back(tag->name().value_or("(none)"));
        return result;
    }

    TestSupport::TempDir dir{"tags"};
    const std::filesystem::path downloads = std::filesystem::path(dir.path()) / "Downloads";
    std::unique_ptr<Platform::ObjectContext> context;
    std::unique_ptr<KavoTagger> tagger;
    std::vector<std::string> reported;
};

} // namespace TagsTest
