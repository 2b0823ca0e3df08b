// The ranges an engine-fetch map file lists as missing, read as a test sees the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/TestData.h"

namespace TestSupport {

struct Gap {
  int64_t start;
  int64_t length;
};

// The ranges of a map file, which holds one <dict> of length and start per range.
inline std::vector<Gap> ReadGaps(const std::string& path) {
  std::vector<Gap> gaps;
  if (!std::filesystem::exists(path)) return gaps;
  const std::string xml = ReadFileBytes(path);
  static const std::regex entry(
      R"(<dict>\s*<key>length</key>\s*<integer>(\d+)</integer>\s*<key>start</key>\s*<integer>(\d+)</integer>\s*</dict>)");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), entry); it != std::sregex_iterator(); ++it) {
    gaps.push_back({std::stoll((*it)[2]), std::stoll((*it)[1])});
  }
  return gaps;
}

inline int64_t Missing(const std::vector<Gap>& gaps) {
  int64_t sum = 0;
  for (const Gap& gap : gaps) sum += gap.length;
  return sum;
}

// The map says some of the file's bytes arrived. A run's first map may come before any has: it is written at the
// first progress report once the size is known, which on a slow machine may be before the first body bytes.
inline bool MapHoldsBytes(const std::string& path, int64_t size) {
  const std::vector<Gap> gaps = ReadGaps(path);
  return !gaps.empty() && Missing(gaps) < size;
}

}  // namespace TestSupport
