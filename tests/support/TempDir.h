#pragma once
// A scratch folder per test, removed with its contents at destruction.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace TestSupport {

// Created under $TMPDIR (default /tmp) with mode 0755: peers whose workers drop to "nobody" (nginx as root)
// must be able to traverse it, so keep private data out of it.
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "kavo");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return _path; }
    std::string pathOf(std::string_view relative) const;

    // Replaces the file, creating missing parent folders (0755); returns its absolute path.
    std::string writeFile(std::string_view relative, std::string_view bytes, mode_t mode = 0644) const;
    // Streams RandomBytes(size, seed) to the file without holding it in memory; returns its absolute path.
    std::string writeRandomFile(std::string_view relative, std::uint64_t size, std::uint64_t seed) const;
    std::string makeDir(std::string_view relative) const;

private:
    std::string _path;
};

}  // namespace TestSupport
