/*
 * Reads and writes extended attributes through the Linux xattr calls and turns errno into a
 * Status. Tags, comment and progress are text formats on top of get(), set() and remove(), and
 * follow symbolic links because they keep the default for `traverseLink`. fileTags() tells a
 * missing attribute from an unreadable one; fileComment() and progress() answer nothing for both.
 */
#include "Platform/ExtendedAttributes.h"

#include <cerrno>
#include <charconv>
#include <sys/xattr.h>

namespace Platform::ExtendedAttributes {

namespace fs = std::filesystem;

namespace {

Status statusOf(int err)
{
    return err == ENOTSUP ? Status::Unsupported : Status::Failed;
}

std::optional<std::string> text(const fs::path& path, std::string_view name)
{
    std::optional<Data> bytes = get(path, name);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

} // namespace

std::optional<Data> get(const fs::path& path, std::string_view name, bool traverseLink, Status* status)
{
    // The system calls want a NUL-terminated name, which a string_view does not promise.
    const std::string key(name);
    auto read = [&](void* buffer, size_t size) {
        return traverseLink ? ::getxattr(path.c_str(), key.c_str(), buffer, size)
                            : ::lgetxattr(path.c_str(), key.c_str(), buffer, size);
    };
    Status result = Status::Failed;
    // The value may grow between asking its size and reading it; retry a few times.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // A size of 0 asks for the value's length without copying it.
        ssize_t size = read(nullptr, 0);
        if (size >= 0) {
            Data bytes(static_cast<size_t>(size));
            ssize_t got = read(bytes.data(), bytes.size());
            if (got >= 0) {
                // The value may also have shrunk since its size was asked: keep only the bytes
                // really read.
                bytes.resize(static_cast<size_t>(got));
                if (status)
                    *status = Status::Done;
                return bytes;
            }
        }
        // errno comes from whichever of the two reads failed. ERANGE means the value outgrew the
        // buffer; after four such rounds `result` is still Failed.
        if (errno == ERANGE)
            continue;
        result = errno == ENODATA ? Status::Done : statusOf(errno);
        break;
    }
    if (status)
        *status = result;
    return std::nullopt;
}

Status set(const fs::path& path, std::string_view name, std::string_view bytes, bool traverseLink)
{
    const std::string key(name);
    // Flags of 0 create the attribute or replace its value.
    int rc = traverseLink ? ::setxattr(path.c_str(), key.c_str(), bytes.data(), bytes.size(), 0)
                          : ::lsetxattr(path.c_str(), key.c_str(), bytes.data(), bytes.size(), 0);
    return rc == 0 ? Status::Done : statusOf(errno);
}

Status remove(const fs::path& path, std::string_view name, bool traverseLink)
{
    const std::string key(name);
    int rc = traverseLink ? ::removexattr(path.c_str(), key.c_str()) : ::lremovexattr(path.c_str(), key.c_str());
    return rc == 0 || errno == ENODATA ? Status::Done : statusOf(errno);
}

std::optional<std::vector<std::string>> fileTags(const fs::path& path)
{
    // Needs no initial value: get() writes it on every return.
    Status status;
    std::optional<Data> bytes = get(path, tagsAttribute, true, &status);
    if (status != Status::Done)
        return std::nullopt;
    std::vector<std::string> tags;
    if (!bytes)
        return tags;
    std::string_view rest(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        // Without a further comma, substr() takes all that is left. "a,,b" gives "a" and "b",
        // since the empty part is skipped.
        std::string_view tag = rest.substr(0, comma);
        if (!tag.empty())
            tags.emplace_back(tag);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return tags;
}

Status setFileTags(const fs::path& path, const std::vector<std::string>& tags)
{
    if (tags.empty())
        return remove(path, tagsAttribute);
    std::string joined;
    for (const std::string& tag : tags) {
        // Tests the text so far, not the position: {"", "a"} gives "a", while {"a", "", "b"} gives
        // "a,,b", which fileTags() reads back as two tags.
        if (!joined.empty())
            joined += ',';
        for (char c : tag)
            joined += c == ',' ? ' ' : c;
    }
    return set(path, tagsAttribute, joined);
}

std::optional<std::string> fileComment(const fs::path& path)
{
    return text(path, commentAttribute);
}

Status setFileComment(const fs::path& path, std::string_view comment)
{
    return set(path, commentAttribute, comment);
}

std::optional<double> progress(const fs::path& path)
{
    std::optional<std::string> value = text(path, progressAttribute);
    if (!value)
        return std::nullopt;
    double fraction = 0;
    // from_chars ignores the locale, as setProgress() does when writing. The number must fill the
    // whole value: "0.5 " is refused because parsing stops before the space.
    auto res = std::from_chars(value->data(), value->data() + value->size(), fraction);
    if (res.ec != std::errc() || res.ptr != value->data() + value->size())
        return std::nullopt;
    return fraction;
}

Status setProgress(const fs::path& path, double fraction)
{
    // "%f" without the locale's decimal comma.
    char buf[400];
    // 0.5 becomes "0.500000". The largest double has 309 digits before the point; with sign, point
    // and six decimals that is 317 characters, so the buffer always suffices and the error code
    // needs no check.
    auto res = std::to_chars(buf, buf + sizeof buf, fraction, std::chars_format::fixed, 6);
    return set(path, progressAttribute, std::string_view(buf, static_cast<size_t>(res.ptr - buf)));
}

} // namespace Platform::ExtendedAttributes
