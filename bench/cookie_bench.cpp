// A browser's cookie lookup on a large store (256 MB, as a profile that has kept years of cookies can reach):
// the lookup of each new download and redirect, once while the store is unchanged and once right after the
// browser wrote to it, so that the cost of the private copy shows apart from the reading. The store is written to
// $KAVO_BENCH_DIR, else the system's temporary folder (the copies go to the temporary folder).

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "UI/Intake/Browsers/RVFirefoxCookiesStorage.h"

namespace fs = std::filesystem;

namespace {

constexpr int storeMegabytes = 256;

void exec(sqlite3* database, const std::string& sql) {
  if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(database));
}

// A Firefox store of `storeMegabytes`: 3,000 cookies (Firefox's own cap) and the rest in another table.
struct Store {
  fs::path folder;
  fs::path file;
  sqlite3* database = nullptr;

  Store() {
    const char* base = std::getenv("KAVO_BENCH_DIR");
    std::string pattern = ((base && *base) ? fs::path(base) : fs::temp_directory_path()) / "cookie_bench.XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a folder for the store");
    folder = pattern;
    file = folder / "cookies.sqlite";
    sqlite3_open(file.c_str(), &database);
    exec(database,
         "PRAGMA journal_mode = WAL; PRAGMA synchronous = OFF;"
         "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL DEFAULT '', "
         "name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER, isSecure INTEGER);"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
         "INSERT INTO moz_cookies (name, value, host, path, expiry, isSecure) "
         "SELECT 'c', hex(randomblob(100)), 'site' || i || '.test', '/', 9e15, 0 FROM n;"
         "INSERT INTO moz_cookies (name, value, host, path, expiry, isSecure) "
         "VALUES ('sid', 'abc123', 'www.kavo.test', '/', 9e15, 0);"
         "CREATE TABLE padding (bytes BLOB);");
    for (int megabyte = 0; megabyte < storeMegabytes; ++megabyte)
      exec(database, "INSERT INTO padding VALUES (randomblob(1024 * 1024))");
    exec(database, "PRAGMA wal_checkpoint(TRUNCATE)");
  }
  ~Store() {
    sqlite3_close(database);
    fs::remove_all(folder);
  }

  // What a running browser does: one cookie written, into the "-wal".
  void write() { exec(database, "UPDATE moz_cookies SET expiry = expiry + 1 WHERE name = 'sid'"); }
};

Store& store() {
  static Store made;
  return made;
}

const QUrl url("http://www.kavo.test/f.zip");

void lookup(benchmark::State& state, RVFirefoxCookiesStorage& reader) {
  if (reader.getCookiesWithUrl(url) != "sid=abc123; ") state.SkipWithError("the store's cookie was not found");
}

void BM_LookupOnAnUnchangedStore(benchmark::State& state) {
  RVFirefoxCookiesStorage reader(store().file.string(), [] { return std::chrono::system_clock::now(); });
  lookup(state, reader);
  for (auto _ : state) lookup(state, reader);
}
BENCHMARK(BM_LookupOnAnUnchangedStore)->Unit(benchmark::kMillisecond);

void BM_LookupAfterTheBrowserWrote(benchmark::State& state) {
  RVFirefoxCookiesStorage reader(store().file.string(), [] { return std::chrono::system_clock::now(); });
  for (auto _ : state) {
    state.PauseTiming();
    store().write();
    state.ResumeTiming();
    lookup(state, reader);
  }
}
BENCHMARK(BM_LookupAfterTheBrowserWrote)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
