#pragma once

#include <string>
#include <vector>

#include "FetchOptions.h"

// Runs each URL of the options as a job of the download engine, saved to the path of the same index;
// prints one summary line per job as it ends and returns the process's exit code: 0 when every job
// completed, 1 otherwise. SIGINT or SIGTERM stops the jobs (partial files are kept to continue); a
// second one exits at once.
int RunFetch(const FetchOptions& options, const std::vector<std::string>& paths);
