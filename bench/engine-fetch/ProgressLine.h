#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "FetchJob.h"

// One line on the terminal, redrawn in place, with the running jobs' progress. Silent when standard
// error is not a terminal.
class ProgressLine {
 public:
  ProgressLine();

  // Redraws at most a few times a second.
  void Show(const std::vector<std::unique_ptr<FetchJob>>& jobs);
  // Before other output goes to the terminal.
  void Clear();

 private:
  bool enabled;
  bool shown = false;
  std::chrono::steady_clock::time_point lastShown;
};

// "1.5 MiB", "312 B".
std::string FormatBytes(int64_t bytes);
