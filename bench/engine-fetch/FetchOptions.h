#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the command line asks of engine-fetch.
struct FetchOptions {
  std::optional<uint8_t> connections;  // per job; the engine's default when absent
  int32_t limit = 0;                   // per job, bytes per second, 0 = none
  int32_t globalLimit = 0;             // all jobs together, bytes per second, 0 = none
  std::optional<int32_t> jobsLimit;    // jobs running at a time; the engine's default when absent
  std::string caFile;                  // extra trusted CAs (PEM)
  std::string out;                     // the file, or a folder for the files
  std::vector<std::string> urls;
  bool help = false;  // --help: the usage, nothing else
};

// The options, or throws std::invalid_argument with a message for the user. --help ends the reading.
FetchOptions ParseFetchOptions(int argc, char** argv);

const char* FetchUsage();

// Where each URL is saved: --out itself for one URL, else the URL's file name in --out's folder (or
// the current folder). Throws std::invalid_argument when that cannot work (--out is not a folder but
// several URLs were given, or two URLs would write the same file).
std::vector<std::string> OutputPaths(const FetchOptions& options);
