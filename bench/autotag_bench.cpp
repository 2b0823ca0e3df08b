// A new download's tags when every tag holds a rule as large as a rule may be (100 rows, each a text of 4,096
// characters), for one tag and for twenty: the first download after the rules changed when nothing compiled them
// before it (each rule read back from the store and compiled in its pass), the longest slice of the compile that
// follows a change (a slice a pass, as the application runs it) and every download after it (the compiled rules
// matched). The store is written to
// $KAVO_BENCH_DIR, else the system's temporary folder.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Model/Records/KavoModel.h"
#include "Model/Records/RVTag.h"
#include "Model/Tags/RVAutoTagHelper.h"
#include "Model/Tags/RuleBounds.h"
#include "Platform/ObjectStore/ObjectContext.h"

namespace fs = std::filesystem;
using Platform::Array;
using Platform::Dictionary;

namespace {

// A rule at the bounds that no download of the benchmark meets, so every row is looked at.
Dictionary largestRule(int tag) {
  Array rows;
  for (size_t row = 0; row < RuleBounds::mostRows; ++row)
    rows.push_back(
        Dictionary{{"compare_object", "url"},
                   {"compareType", "contain"},
                   {"value", std::string(RuleBounds::longestText - 1, char('a' + (tag + row) % 26)) + "\u00e9"}});
  return Dictionary{{"predicate", Dictionary{{"firstItem", "Any"}, {"predicateItems", std::move(rows)}}}};
}

struct Tags {
  fs::path folder;
  std::unique_ptr<Platform::ObjectContext> context;
  std::vector<RVTag::Ptr> tags;

  explicit Tags(int count) {
    const char* base = std::getenv("KAVO_BENCH_DIR");
    std::string pattern = ((base && *base) ? fs::path(base) : fs::temp_directory_path()) / "autotag_bench.XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a folder for the store");
    folder = pattern;
    std::string why;
    context = Platform::ObjectContext::open(folder / "Kavo3Data.storedata", KavoModel::model(),
                                            Platform::StoreOptions::standard(), &why);
    if (!context) throw std::runtime_error(why);
    for (int tag = 0; tag < count; ++tag) {
      tags.push_back(context->insertNewObject<RVTag>(RVTag::entityName));
      tags.back()->setName("tag " + std::to_string(tag));
      tags.back()->setAutoFilter(largestRule(tag));
    }
  }
  ~Tags() {
    tags.clear();
    context.reset();
    fs::remove_all(folder);
  }
};

const Dictionary download{{"url", "http://www.kavo.test/files/2026/12/some-longer-file-name.zip"},
                          {"targetFileName", "some-longer-file-name.zip"},
                          {"extensions", Array{"zip"}},
                          {"taskTypeValue", "0"}};

void tag(benchmark::State& state, const Tags& made) {
  if (!RVAutoTagHelper::autoTagsForObject(download, made.tags).empty()) state.SkipWithError("a rule held");
}

// Each round every tag takes the other of two rules at their bounds, as if the rules were edited.
class EditedRules {
 public:
  explicit EditedRules(const Tags& made) : made(made) {
    for (const RVTag::Ptr& tag : made.tags) {
      rules[0].push_back(tag->autoFilterData());
      tag->setAutoFilter(largestRule(int(rules[1].size()) + 1));
      rules[1].push_back(tag->autoFilterData());
    }
  }
  void next() {
    ++round;
    for (size_t index = 0; index < made.tags.size(); ++index)
      made.tags[index]->setAutoFilterData(rules[round % 2][index]);
  }

 private:
  const Tags& made;
  std::vector<std::optional<Platform::Data>> rules[2];
  size_t round = 0;
};

void BM_FirstDownloadAfterTheRulesChanged(benchmark::State& state) {
  Tags made(int(state.range(0)));
  EditedRules edited(made);
  for (auto _ : state) {
    state.PauseTiming();
    edited.next();
    state.ResumeTiming();
    tag(state, made);
  }
}
BENCHMARK(BM_FirstDownloadAfterTheRulesChanged)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_LongestCompileSliceAfterTheRulesChanged(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr auto sliceTime = std::chrono::milliseconds(10);  // the application's own
  Tags made(int(state.range(0)));
  EditedRules edited(made);
  for (auto _ : state) {
    edited.next();
    Clock::duration longest{};
    for (bool done = false; !done;) {
      const Clock::time_point start = Clock::now();
      done = RVAutoTagHelper::compileRules(made.tags, start + sliceTime);
      longest = std::max(longest, Clock::now() - start);
    }
    state.SetIterationTime(std::chrono::duration<double>(longest).count());
  }
}
BENCHMARK(BM_LongestCompileSliceAfterTheRulesChanged)->Arg(1)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EachDownloadAfter(benchmark::State& state) {
  Tags made(int(state.range(0)));
  tag(state, made);
  for (auto _ : state) tag(state, made);
}
BENCHMARK(BM_EachDownloadAfter)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
