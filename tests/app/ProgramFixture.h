#pragma once
// The built program Kavo in a scratch home, seen from outside: its log, its Downloads folder, its store.
#include "HomeFixture.h"
#include "KavoProcess.h"

#include "Model/Records/RVTask.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "support/TestData.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace AppTests {

class ProgramFixture : public HomeFixture {
protected:
    // The URLs handed to Kavo are added without the new-download dialog, which these tests never see.
    ProgramFixture() { KavoSettingsSingleton::setSettingObject(false, "ShowNewTaskWindow"); }

    std::filesystem::path logFile() const { return home.pathOf(".local/state/Tarvex Software/Logs/Kavo.log"); }

    static bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    size_t logCount(const std::string& text) const
    {
        std::ifstream in(logFile());
        size_t count = 0;
        for (std::string line; std::getline(in, line);)
            count += line.find(text) != std::string::npos;
        return count;
    }
    // Waits for the n-th "launched" line of the log.
    void waitUntilLaunched(size_t n) const
    {
        ASSERT_TRUE(waitFor([&] { return logCount("launched with") >= n; }, std::chrono::seconds(30)))
            << TestSupport::ReadFileBytes(logFile().string());
    }
    static void quit(KavoProcess& kavo)
    {
        kavo.signal(SIGTERM);
        EXPECT_EQ(kavo.wait(std::chrono::seconds(60)), std::optional<int>(0));
    }
    // The item of that name anywhere below Downloads, packages left unopened (the partial file inside one
    // has the finished file's name).
    std::optional<std::filesystem::path> findInDownloads(const std::string& name) const
    {
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(downloads(), error);
             !error && it != std::filesystem::end(it); it.increment(error)) {
            if (it->path().filename() == name)
                return it->path();
            if (it->path().extension() == ".kavo")
                it.disable_recursion_pending();
        }
        return std::nullopt;
    }
    std::set<uint32_t> storedUids() const
    {
        std::string error;
        auto context =
            Platform::ObjectContext::open(storeFile(), KavoModel::model(), Platform::StoreOptions::standard(), &error);
        EXPECT_TRUE(context) << error;
        std::set<uint32_t> uids;
        if (context)
            for (const auto& task : context->fetch<RVTask>(RVTask::entityName))
                uids.insert(task->uidValue());
        return uids;
    }
};

} // namespace AppTests
