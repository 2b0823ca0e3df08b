#include "ProgressLine.h"

#include <unistd.h>

#include <cstdio>

ProgressLine::ProgressLine() : enabled(::isatty(STDERR_FILENO) == 1) {}

std::string FormatBytes(int64_t bytes) {
  static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(units)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
  return text;
}

void ProgressLine::Show(const std::vector<std::unique_ptr<FetchJob>>& jobs) {
  const auto now = std::chrono::steady_clock::now();
  if (!enabled || now - lastShown < std::chrono::milliseconds(250)) return;
  lastShown = now;
  int running = 0;
  int64_t loaded = 0;
  int64_t size = 0;
  bool sizeKnown = true;
  int64_t speed = 0;
  int32_t connections = 0;
  for (const auto& job : jobs) {
    if (job->Finished()) continue;
    ++running;
    loaded += job->Loaded();
    size += job->Size();
    sizeKnown = sizeKnown && job->Size() > 0;
    speed += job->BytesPerSecond();
    connections += job->Connections();
  }
  if (running == 0) return;
  std::string line = std::to_string(running) + (running == 1 ? " job: " : " jobs: ") + FormatBytes(loaded);
  if (sizeKnown && size > 0) {
    char percent[16];
    std::snprintf(percent, sizeof percent, " (%.1f%%)", 100.0 * static_cast<double>(loaded) / static_cast<double>(size));
    line += " of " + FormatBytes(size) + percent;
  }
  line += ", " + FormatBytes(speed) + "/s, " + std::to_string(connections) + " connections";
  std::fprintf(stderr, "\r\033[K%s", line.c_str());
  std::fflush(stderr);
  shown = true;
}

void ProgressLine::Clear() {
  if (!shown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown = false;
}
