// The task store at the size a heavy user reaches: 10,000 URL tasks and a few tags, in the application's own
// model and record classes (so loading includes what each task does after a fetch: taking its URL apart and
// looking for its package's segment map). Measures opening with validation and loading every task, saving after
// one task changed, until the store's writer has written it, the longest slice of a backup, and the longest entry into
// the index beside the records as tasks are added. The store is written to $KAVO_BENCH_DIR, else the system's
// temporary folder.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "Model/Helpers/GradualHashMap.h"
#include "Model/Records/KavoModel.h"
#include "Model/Records/RVTag.h"
#include "Model/Records/RVUrl.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "TaskStoreSeed.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {

constexpr int taskCount = 10000;
constexpr int tagCount = 8;

struct Store {
    fs::path folder;
    fs::path file;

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
        auto context = ObjectContext::open(file, KavoModel::model(), StoreOptions::standard(), &error);
        if (!context)
            throw std::runtime_error(error);
        return context;
    }

    // Filled like real downloads: most finished, every tenth still waiting; no package on disk.
    void fill() const
    {
        auto context = open();
        TaskStoreSeed::fill(*context, folder / "Downloads", taskCount, tagCount, 5);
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
        auto tasks = context->fetch<RVTask>(RVTask::entityName, {}, {{"priority"}});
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
    auto tasks = context->fetch<RVTask>(RVTask::entityName);
    int64_t i = 0;
    for (auto _ : state) {
        tasks[size_t(i % taskCount)]->setStateValue(int(i % 15));
        std::string error;
        if (!context->save(&error) || !context->finishSaves(&error)) state.SkipWithError(error.c_str());
        ++i;
    }
}
BENCHMARK(SaveOneChangedTask)->Unit(benchmark::kMillisecond);

// Giving a task one more tag touches the task, the tag and the link table.
void SaveOneTaskTagChange(benchmark::State& state)
{
    auto context = store().open();
    auto tasks = context->fetch<RVTask>(RVTask::entityName);
    auto tags = context->fetch<RVTag>(RVTag::entityName);
    int64_t i = 0;
    for (auto _ : state) {
        auto& task = tasks[size_t(i % taskCount)];
        auto& tag = tags[size_t((i + 1) % tagCount)];
        const auto& current = task->tags();
        if (std::find(current.begin(), current.end(), tag) == current.end())
            task->addTagsObject(tag);
        else
            task->removeTagsObject(tag);
        std::string error;
        if (!context->save(&error) || !context->finishSaves(&error)) state.SkipWithError(error.c_str());
        ++i;
    }
}
BENCHMARK(SaveOneTaskTagChange)->Unit(benchmark::kMillisecond);

// The launch's backup in slices of 64 pages, as the leftover work's turns take it: the longest slice is how long the
// main thread is held at once. The copy is then put in place before the next round, outside the slices measured.
void BackupLongestSlice(benchmark::State& state) {
  auto context = store().open();
  const fs::path backup = store().folder / "Kavo3Data_backup.storedata";
  for (auto _ : state) {
    std::string error;
    if (!context->startBackup(backup, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    double longest = 0;
    ObjectContext::BackupStep step;
    do {
      const auto start = std::chrono::steady_clock::now();
      step = context->continueBackup(64, &error);
      longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    } while (step == ObjectContext::BackupStep::more);
    // Whole, on its way into place: the step of all pages waits for it.
    if (step != ObjectContext::BackupStep::done && step != ObjectContext::BackupStep::failed)
      step = context->continueBackup(-1, &error);
    if (step != ObjectContext::BackupStep::done) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.SetIterationTime(longest);
  }
}
BENCHMARK(BackupLongestSlice)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The index beside the records that finds a task's row by its address, as 200,000 tasks are added one by one: the
// longest single entry, with the index a std::unordered_map (0), which rehashes every entry at the entry that fills
// it, and as it is, a GradualHashMap (1), which moves them a few at each later change.
// Each entry is made beside a record of the size of a task's (about 1 KB), as the program makes them: the index's
// entries lie scattered over the heap, not side by side.
template <class Index>
double longestEntryMs(Index& index, const std::vector<int>& records) {
  double longest = 0;
  std::vector<std::unique_ptr<char[]>> beside;
  beside.reserve(records.size());
  for (size_t row = 0; row < records.size(); ++row) {
    beside.push_back(std::make_unique<char[]>(1024));
    const auto start = std::chrono::steady_clock::now();
    if constexpr (std::is_same_v<Index, std::unordered_map<const int*, size_t>>)
      index[&records[row]] = row;
    else
      index.set(&records[row], row);
    longest =
        std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return longest;
}

void IndexLongestEntry(benchmark::State& state) {
  constexpr size_t entries = 200000;
  const std::vector<int> records(entries);
  for (auto _ : state) {
    double longest = 0;
    size_t size = 0;
    if (state.range(0) == 0) {
      std::unordered_map<const int*, size_t> index;
      longest = longestEntryMs(index, records);
      size = index.size();
    } else {
      GradualHashMap<const int*, size_t> index;
      longest = longestEntryMs(index, records);
      size = index.size();
    }
    if (size != entries) {
      state.SkipWithError("not every entry is in the index");
      break;
    }
    state.counters["longest_entry_ms"] = longest;
  }
}
BENCHMARK(IndexLongestEntry)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
