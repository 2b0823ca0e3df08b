/*
 * Produces repeatable pseudo-random payloads, hashes memory or files with SHA-256, and reads back
 * files and logs. The generator carries its position between calls, so a payload can be made whole
 * or in pieces with the same result. File hashing works block by block and so handles files larger
 * than memory.
 */
#include "support/TestData.h"

#include <openssl/evp.h>

#include <iterator>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

namespace TestSupport {

RandomByteStream::RandomByteStream(std::uint64_t seed) : _state(seed) {}

// Bytes left in _word carry over between calls: asking for 3 and then 5 gives the same bytes as
// asking for 8, because the second call uses up the remaining 5 before _state advances.
void RandomByteStream::fill(char* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (_left == 0) {
            // splitmix64: fast, and good enough that no two test files share long runs
            std::uint64_t z = (_state += 0x9E3779B97F4A7C15ULL);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            _word = z ^ (z >> 31);
            _left = 8;
        }
        // Taking the lowest byte first by shifting gives the same sequence on any byte order:
        // 0x1122334455667788 yields 88, 77, 66 and so on.
        out[i] = static_cast<char>(_word & 0xFF);
        _word >>= 8;
        --_left;
    }
}

std::string RandomBytes(std::size_t size, std::uint64_t seed)
{
    std::string bytes(size, '\0');
    RandomByteStream(seed).fill(bytes.data(), size);
    return bytes;
}

namespace {

struct DigestDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

class Sha256 {
public:
    Sha256() : _context(EVP_MD_CTX_new())
    {
        if (!_context || EVP_DigestInit_ex(_context.get(), EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 unavailable");
    }
    void update(const void* data, std::size_t size) { EVP_DigestUpdate(_context.get(), data, size); }
    // Finishes the digest, so it can be called once per object, after the last update. Each byte
    // becomes two digits, high half first: 0x3f gives "3f".
    std::string hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(_context.get(), digest, &length);
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (unsigned int i = 0; i < length; ++i) {
            text += digits[digest[i] >> 4];
            text += digits[digest[i] & 0xF];
        }
        return text;
    }

private:
    std::unique_ptr<EVP_MD_CTX, DigestDeleter> _context;
};

}  // namespace

std::string Sha256Hex(std::string_view bytes)
{
    Sha256 digest;
    digest.update(bytes.data(), bytes.size());
    return digest.hex();
}

std::string FileSha256Hex(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    Sha256 digest;
    char block[1 << 16];
    // The last, short read reports failure but still sets gcount. For 100000 bytes the loop hashes
    // 65536, then 34464, and stops when the third read gets 0.
    while (in.read(block, sizeof block) || in.gcount() > 0)
        digest.update(block, static_cast<std::size_t>(in.gcount()));
    return digest.hex();
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ReadLogLines(const std::string& path, std::size_t atLeast,
                                      std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::vector<std::string> lines;
        // The file is reopened and reread from the start each round, so one that does not exist
        // yet just counts as having no lines.
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // On time-out the lines found so far are returned without an exception, so callers must
        // check the count. A last line still lacking its newline is counted too.
        if (lines.size() >= atLeast || std::chrono::steady_clock::now() >= deadline)
            return lines;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace TestSupport
