// engine-fetch: downloads URLs with the download engine from the command line.

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "FetchOptions.h"
#include "Fetcher.h"

int main(int argc, char** argv) {
  // A peer that closes its end must fail the connection, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  FetchOptions options;
  std::vector<std::string> paths;
  try {
    options = ParseFetchOptions(argc, argv);
    if (options.help) {
      std::fputs(FetchUsage(), stdout);
      return 0;
    }
    if (!options.caFile.empty() && ::access(options.caFile.c_str(), R_OK) != 0) {
      throw std::invalid_argument("cannot read --ca-file " + options.caFile + ": " + std::strerror(errno));
    }
    paths = OutputPaths(options);
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "engine-fetch: %s\n%s", error.what(), FetchUsage());
    return 2;
  }
  try {
    return RunFetch(options, paths);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "engine-fetch: the download engine failed: %s\n", error.what());
    return 1;
  }
}
