#pragma once
// The links of bulkadd_bench, the same for the benchmark and its bus caller: a hundred thousand distinct addresses,
// a thousand to a folder, on the origin given (a refused port's, to have every link fail).

#include <cstddef>
#include <string>

inline std::string bulkLink(size_t i, const std::string& origin = "http://127.0.0.1") {
  return origin + "/bulk/" + std::to_string(i / 1000) + "/file-" + std::to_string(i) + ".bin";
}
