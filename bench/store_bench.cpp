// The object store at the size a heavy user reaches: 10,000 tasks of about 40 attributes and a few tags.
// Measures opening with validation and loading every task, and saving after one task changed.
// The store is written to $KAVO_BENCH_DIR, else the system's temporary folder.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "Platform/ObjectStore/ObjectContext.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {

constexpr int taskCount = 10000;
constexpr int tagCount = 8;

// Shaped like the task records: a parent with the common attributes, a URL sub-entity, tags.
std::shared_ptr<ObjectModel> taskModel()
{
    using T = AttributeType;
    auto model = std::make_shared<ObjectModel>();
    model->addEntity({"Task", "", true,
                      {{"uid", T::UInt32}, {"type", T::Int32}, {"state", T::Int32}, {"targetFilePath", T::String},
                       {"fileSize", T::Int64}, {"loadedSize", T::Int64}, {"elapsed", T::UInt32},
                       {"createTime", T::Date}, {"completeTime", T::Date}, {"isDeletedTask", T::Bool},
                       {"isScheduled", T::Bool}, {"isSuspended", T::Bool}, {"isRelocated", T::Bool},
                       {"isHiddenTask", T::Bool}, {"priority", T::UInt32}, {"order", T::UInt32},
                       {"speedLimit", T::UInt32}, {"speedLimitU", T::UInt32}, {"parentUid", T::Int32},
                       {"childrenUid", T::Number}},
                      {}});
    model->addEntity({"Url", "Task", false,
                      {{"url", T::String}, {"urlRedirect", T::String}, {"referrer", T::String}, {"comment", T::String},
                       {"contentType", T::String}, {"redirectFile", T::String}, {"isChangedRedirectFile", T::Bool},
                       {"userName", T::String}, {"userPassword", T::String}, {"encPassword", T::String},
                       {"useAuthorization", T::Bool}, {"isDir", T::Bool}, {"isDirParent", T::Bool},
                       {"isSecureFtp", T::Bool}, {"serverPort", T::Int32}, {"threadsCount", T::UInt8},
                       {"silentConvert", T::Number}, {"uidCookie", T::String}},
                      {}});
    model->addEntity({"Other", "Task", false, {}, {}});
    model->addEntity({"Tag", "", false, {{"name", T::String}, {"path", T::String}, {"rating", T::UInt32}}, {}});
    model->addManyToMany("Task", "tags", "Tag", "tasks");
    return model;
}

struct Store {
    fs::path folder;
    fs::path file;
    std::shared_ptr<ObjectModel> model = taskModel();

    Store()
    {
        const char* base = std::getenv("KAVO_BENCH_DIR");
        std::string pattern = ((base && *base) ? fs::path(base) : fs::temp_directory_path()) / "store_bench.XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a folder for the store");
        folder = pattern;
        file = folder / "Kavo3Data.storedata";
        fill();
    }
    ~Store() { fs::remove_all(folder); }

    std::unique_ptr<ObjectContext> open() const
    {
        std::string error;
        auto context = ObjectContext::open(file, model, StoreOptions::standard(), &error);
        if (!context)
            throw std::runtime_error(error);
        return context;
    }

    void fill() const
    {
        auto context = open();
        std::vector<ManagedObject::Ptr> tags;
        for (int t = 0; t < tagCount; ++t) {
            auto tag = context->insertNewObject("Tag");
            tag->setValue("name", "Tag " + std::to_string(t));
            tag->setValue("path", "~/Downloads/Tag " + std::to_string(t));
            tags.push_back(tag);
        }
        const Date now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
        for (int i = 0; i < taskCount; ++i) {
            auto task = context->insertNewObject("Url");
            std::string n = std::to_string(i);
            task->setValue("uid", 100000 + i);
            task->setValue("type", 0);
            task->setValue("state", i % 10 == 0 ? 5 : 9);
            task->setValue("targetFilePath", "/home/user/Downloads/archive-" + n + ".tar.gz");
            task->setValue("fileSize", int64_t(1) << 30);
            task->setValue("loadedSize", int64_t(1) << 29);
            task->setValue("elapsed", 3600);
            task->setValue("createTime", now);
            task->setValue("completeTime", now);
            task->setValue("isDeletedTask", false);
            task->setValue("isScheduled", false);
            task->setValue("isSuspended", i % 10 == 0);
            task->setValue("isRelocated", false);
            task->setValue("priority", i % 10 == 0 ? i / 10 : 10000 + i);
            task->setValue("order", i);
            task->setValue("speedLimit", 0);
            task->setValue("speedLimitU", 0);
            task->setValue("url", "https://downloads.example.org/releases/2023/12/archive-" + n + ".tar.gz?mirror=eu");
            task->setValue("urlRedirect", "https://mirror-eu.example.org/releases/archive-" + n + ".tar.gz");
            task->setValue("referrer", "https://www.example.org/download/page-" + n + ".html");
            task->setValue("comment", "");
            task->setValue("contentType", "application/gzip");
            task->setValue("redirectFile", "archive-" + n + ".tar.gz");
            task->setValue("isChangedRedirectFile", false);
            task->setValue("useAuthorization", false);
            task->setValue("isDir", false);
            task->setValue("isDirParent", false);
            task->setValue("isSecureFtp", false);
            task->setValue("serverPort", 443);
            task->setValue("threadsCount", 4);
            task->addRelatedObject("tags", tags[i % tagCount]);
        }
        std::string error;
        if (!context->save(&error))
            throw std::runtime_error(error);
    }
};

const Store& store()
{
    static Store shared;
    return shared;
}

// What the launch does: open, validate, then take every task in priority order.
void OpenValidateAndLoad(benchmark::State& state)
{
    const Store& s = store();
    for (auto _ : state) {
        auto context = s.open();
        std::string error;
        if (!context->validate(&error))
            state.SkipWithError(error.c_str());
        auto tasks = context->fetch("Task", {}, {{"priority"}});
        if (tasks.size() != taskCount)
            state.SkipWithError("tasks are missing");
        benchmark::DoNotOptimize(tasks);
    }
}
BENCHMARK(OpenValidateAndLoad)->Unit(benchmark::kMillisecond)->Iterations(20);

// What a job-lifecycle event does: one task's state changes, then the store is saved.
void SaveOneChangedTask(benchmark::State& state)
{
    auto context = store().open();
    auto tasks = context->fetch("Task");
    int64_t i = 0;
    for (auto _ : state) {
        tasks[size_t(i % taskCount)]->setValue("state", int(i % 15));
        std::string error;
        if (!context->save(&error))
            state.SkipWithError(error.c_str());
        ++i;
    }
}
BENCHMARK(SaveOneChangedTask)->Unit(benchmark::kMillisecond);

// Giving a task one more tag touches the task, the tag and the link table.
void SaveOneTaskTagChange(benchmark::State& state)
{
    auto context = store().open();
    auto tasks = context->fetch("Task");
    auto tags = context->fetch("Tag");
    int64_t i = 0;
    for (auto _ : state) {
        auto& task = tasks[size_t(i % taskCount)];
        auto& tag = tags[size_t((i + 1) % tagCount)];
        if (!task->addRelatedObject("tags", tag))
            task->removeRelatedObject("tags", tag);
        std::string error;
        if (!context->save(&error))
            state.SkipWithError(error.c_str());
        ++i;
    }
}
BENCHMARK(SaveOneTaskTagChange)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
