#pragma once
// Test payloads and their digests: deterministic pseudo-random bytes and SHA-256.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TestSupport {

// An endless deterministic byte sequence; the same seed always yields the same bytes, so a file written
// in pieces equals RandomBytes(size, seed).
class RandomByteStream {
public:
    explicit RandomByteStream(std::uint64_t seed);
    void fill(char* out, std::size_t count);

private:
    std::uint64_t _state;
    std::uint64_t _word = 0;
    unsigned _left = 0;  // bytes of _word not handed out yet
};

std::string RandomBytes(std::size_t size, std::uint64_t seed);

// Lower-case hex SHA-256.
std::string Sha256Hex(std::string_view bytes);
std::string FileSha256Hex(const std::string& path);  // throws std::runtime_error if unreadable

std::string ReadFileBytes(const std::string& path);  // throws std::runtime_error if unreadable

// The lines of a log a peer appends to, waiting up to `timeout` until there are at least `atLeast`.
std::vector<std::string> ReadLogLines(const std::string& path, std::size_t atLeast,
                                      std::chrono::milliseconds timeout);

}  // namespace TestSupport
