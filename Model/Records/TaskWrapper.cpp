#include "Model/Records/TaskWrapper.h"

#include "Model/ModelLog.h"
#include "Model/Records/PackageFilesAside.h"
#include "Model/Records/RecordCipher.h"
#include "Model/Records/StoreWriteGroup.h"
#include "Platform/AtomicFile.h"
#include "Platform/Folders.h"
#include "Platform/PropertyList.h"
#include "Platform/RegularFile.h"
#include "RavlinCore/Segment.h"

#include <QtCore/QDebug>

#include <cstdint>
#include <limits>

namespace fs = std::filesystem;
using Platform::Dictionary;
using Platform::Value;

namespace {

// Package files are small; anything larger was not written by us.
constexpr size_t kMaxEntrySize = 4 * 1024 * 1024;
// Cookies and the description may hold what the user would not share.
constexpr mode_t kEntryMode = 0600;

constexpr std::string_view kStart = "start";
constexpr std::string_view kLength = "length";

// Never written into a package, whatever the record holds.
constexpr std::string_view kSecretKeys[] = {"userName", "userPassword", "encPassword"};

enum class Kind { Text, SingleLine, FileName, Bool, Date, Integer };

struct Accepted {
    std::string_view key;
    Kind kind;
    uint64_t min = 0;
    uint64_t max = 0;
};

// What a task may take from a package. Ids, credentials, the state and its flags, the order and the
// target path are the store's and the application's own, never a file's.
constexpr uint64_t kU32 = std::numeric_limits<uint32_t>::max();
constexpr uint64_t kI64 = uint64_t(std::numeric_limits<int64_t>::max());
constexpr Accepted kAccepted[] = {
    {"url", Kind::SingleLine},
    {"urlRedirect", Kind::SingleLine},
    {"referrer", Kind::SingleLine},
    {"contentType", Kind::SingleLine},
    // The remote file's version (ETag or Last-Modified) the partial file's bytes are from.
    {TaskWrapper::validatorKey, Kind::SingleLine},
    {"comment", Kind::Text},
    {"redirectFile", Kind::FileName},
    {"isChangedRedirectFile", Kind::Bool},
    {"isDir", Kind::Bool},
    {"isDirParent", Kind::Bool},
    {"isSecureFtp", Kind::Bool},
    {"isRelocated", Kind::Bool},
    {"createTime", Kind::Date},
    {"completeTime", Kind::Date},
    {"type", Kind::Integer, 0, 0},
    {"fileSize", Kind::Integer, 0, kI64},
    {"loadedSize", Kind::Integer, 0, kI64},
    {"elapcedSec", Kind::Integer, 0, kU32},
    {"speedLimit", Kind::Integer, 0, kU32},
    {"speedLimitU", Kind::Integer, 0, kU32},
    {"serverPort", Kind::Integer, 1, 65535},
    {"threadsCount", Kind::Integer, 1, 255},
};

bool hasControlCharacters(const std::string& text, bool allowLineBreaks)
{
    for (unsigned char c : text) {
        if (allowLineBreaks && (c == '\n' || c == '\r' || c == '\t'))
            continue;
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

// A name that is usable as it stands: it was stored decoded, so it is not decoded again here.
bool isPlainFileName(const std::string& name)
{
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos && !hasControlCharacters(name, false);
}

std::optional<Value> accept(const Accepted& rule, const Value& value)
{
    switch (rule.kind) {
    case Kind::Text:
    case Kind::SingleLine:
    case Kind::FileName: {
        const std::string* text = value.asString();
        if (!text)
            return std::nullopt;
        if (rule.kind == Kind::FileName ? !isPlainFileName(*text)
                                        : hasControlCharacters(*text, rule.kind == Kind::Text))
            return std::nullopt;
        return value;
    }
    case Kind::Bool:
        if (value.isBool())
            return value;
        if (value.isInteger() && (value.toInt64() == 0 || value.toInt64() == 1))
            return Value(value.toBool());
        return std::nullopt;
    case Kind::Date:
        return value.isDate() ? std::optional(value) : std::nullopt;
    case Kind::Integer: {
        // Every number a package may give is 0 or more.
        if (!value.isInteger() || (!value.isUnsigned() && value.toInt64() < 0))
            return std::nullopt;
        const uint64_t n = value.isUnsigned() ? value.toUInt64() : uint64_t(value.toInt64());
        if (n < rule.min || n > rule.max)
            return std::nullopt;
        return Value(int64_t(n));
    }
    }
    return std::nullopt;
}

std::optional<int64_t> exactInteger(const Value& value)
{
    if (!value.isInteger() || (value.isUnsigned() && value.toUInt64() > kI64))
        return std::nullopt;
    return value.toInt64();
}

// What a group put aside for the file, before it is written, or the file.
std::optional<std::string> readSmallFile(const fs::path& file)
{
    if (std::optional<std::string> waiting = PackageFilesAside::waiting(file))
        return waiting;
    return Platform::readRegularFile(file, kMaxEntrySize, nullptr);
}

std::optional<Value> readPropertyListEntry(const TaskWrapper& wrapper, std::string_view name)
{
    const std::optional<fs::path> file = wrapper.entry(name);
    if (!file)
        return std::nullopt;
    const std::optional<std::string> bytes = readSmallFile(*file);
    if (!bytes)
        return std::nullopt;
    return Platform::parseXMLPropertyList(*bytes);
}

bool writeEntry(const TaskWrapper& wrapper, std::string_view name, std::string_view bytes)
{
    const std::optional<fs::path> file = wrapper.entry(name);
    if (!file)
        return false;
    if (!StoreWriteGroup::flushesAside())
        return Platform::writeFileAtomically(*file, bytes, kEntryMode);
    // The description is written by the group's flushing thread. The segment map and the cookies are written here:
    // a killed process must not leave an earlier map beside a file the engine emptied since.
    if (name == TaskWrapper::infoFileName) {
        PackageFilesAside::put(*file, std::string(bytes), kEntryMode);
        return true;
    }
    if (!Platform::writeFileAtomically(*file, bytes, kEntryMode, nullptr, Platform::Flush::byCaller))
        return false;
    StoreWriteGroup::noteUnflushed(*file);
    return true;
}

} // namespace

fs::path TaskWrapper::pathForTarget(const fs::path& targetFilePath)
{
    if (targetFilePath.empty())
        return {};
    fs::path package = targetFilePath;
    package += ".";
    package += extension;
    return package;
}

TaskWrapper::TaskWrapper(fs::path path) : _path(std::move(path)) {}

bool TaskWrapper::create() const
{
    if (_path.empty())
        return true;
    std::error_code ec;
    fs::create_directory(_path, ec);
    if (ec || !fs::is_directory(_path)) {
        qCWarning(kavoModel).noquote() << "could not crate wrapper:" << QString::fromStdString(_path.string());
        return false;
    }
    return true;
}

std::optional<fs::path> TaskWrapper::entry(std::string_view name) const
{
    if (_path.empty())
        return std::nullopt;
    return Platform::Folders::safeJoin(_path, name);
}

bool TaskWrapper::writeDownloadMap(const std::vector<DownloadNode>& map) const
{
    Platform::Array ranges;
    ranges.reserve(map.size());
    for (const DownloadNode& node : map)
        ranges.emplace_back(Dictionary{{std::string(kStart), node.start}, {std::string(kLength), node.length}});
    const std::optional<std::string> xml = Platform::propertyListXML(ranges);
    if (!xml)
        return false;
    // A run that got no byte (a failed connection, a job waiting for its retry) reports the same map again and
    // again: the file saying so already is not written and flushed anew each time.
    const std::optional<fs::path> file = entry(mapFileName);
    std::error_code ec;
    if (file && fs::is_regular_file(fs::symlink_status(*file, ec)) && readSmallFile(*file) == *xml)
        return true;
    return writeEntry(*this, mapFileName, *xml);
}

std::optional<std::vector<DownloadNode>> TaskWrapper::readDownloadMap(int64_t fileSize) const
{
    const std::optional<Value> root = readPropertyListEntry(*this, mapFileName);
    if (!root || !root->isArray())
        return std::nullopt;
    std::vector<DownloadNode> map;
    for (const Value& range : *root->asArray()) {
        const std::optional<int64_t> start = exactInteger(range[kStart]);
        const std::optional<int64_t> length = exactInteger(range[kLength]);
        // -1 is the length of a range whose end is not known yet.
        if (!start || !length || *start < 0 || *length < -1)
            return std::nullopt;
        map.push_back({*start, *length});
    }
    if (const std::optional<std::string> problem = SegmentMapProblem(map, fileSize)) {
        qCWarning(kavoModel).noquote() << "segment map dropped:" << QString::fromStdString(_path.string())
                                       << QString::fromStdString(*problem);
        return std::nullopt;
    }
    return map;
}

bool TaskWrapper::writeCookies(std::string_view cookies) const
{
    const std::optional<std::string> enciphered = RecordCipher::encipher(cookies);
    return enciphered && writeEntry(*this, cookiesFileName, *enciphered);
}

std::optional<std::string> TaskWrapper::readCookies() const
{
    const std::optional<fs::path> file = entry(cookiesFileName);
    if (!file)
        return std::nullopt;
    const std::optional<std::string> enciphered = readSmallFile(*file);
    if (!enciphered)
        return std::nullopt;
    return RecordCipher::decipher(*enciphered);
}

bool TaskWrapper::writeInfo(Dictionary attributes) const
{
    for (std::string_view key : kSecretKeys) {
        if (auto it = attributes.find(key); it != attributes.end())
            attributes.erase(it);
    }
    std::erase_if(attributes, [](const auto& entry) { return entry.second.isAbsent(); });
    const std::optional<std::string> xml = Platform::propertyListXML(Value(std::move(attributes)));
    return xml && writeEntry(*this, infoFileName, *xml);
}

std::optional<Dictionary> TaskWrapper::readInfo() const
{
    const std::optional<Value> root = readPropertyListEntry(*this, infoFileName);
    if (!root || !root->isDictionary())
        return std::nullopt;
    Dictionary accepted;
    for (const Accepted& rule : kAccepted) {
        const Value& value = (*root)[rule.key];
        if (value.isAbsent())
            continue;
        if (std::optional<Value> checked = accept(rule, value))
            accepted.emplace(std::string(rule.key), std::move(*checked));
    }
    return accepted;
}
