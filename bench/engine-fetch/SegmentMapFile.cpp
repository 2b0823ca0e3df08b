#include "SegmentMapFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string_view>

#include "RavlinCore/Segment.h"

namespace {

constexpr std::string_view kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// A map of a few hundred ranges is a few tens of kilobytes; anything much larger is not ours.
constexpr std::uintmax_t kLargestMap = 16 * 1024 * 1024;

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// The XML as a sequence of tags (the text inside "<...>") and the non-blank texts between them.
struct Token {
  bool tag;
  std::string_view text;
};

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::optional<std::vector<Token>> Tokenize(std::string_view xml) {
  std::vector<Token> tokens;
  while (!xml.empty()) {
    const auto open = xml.find('<');
    const std::string_view text = Trim(xml.substr(0, open));
    if (!text.empty()) tokens.push_back({false, text});
    if (open == std::string_view::npos) break;
    const auto close = xml.find('>', open);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view tag = xml.substr(open + 1, close - open - 1);
    // The XML declaration and the document type say nothing about the ranges.
    if (!tag.starts_with('?') && !tag.starts_with('!')) tokens.push_back({true, tag});
    xml.remove_prefix(close + 1);
  }
  return tokens;
}

class MapParser {
 public:
  explicit MapParser(const std::vector<Token>& tokens) : tokens(tokens) {}

  std::optional<std::vector<DownloadNode>> Parse() {
    std::vector<DownloadNode> map;
    if (!NextTag("plist", true)) return std::nullopt;
    if (NextTag("array/")) return End() ? std::optional(map) : std::nullopt;
    if (!NextTag("array")) return std::nullopt;
    while (NextTag("dict")) {
      std::optional<int64_t> start;
      std::optional<int64_t> length;
      while (!NextTag("/dict")) {
        std::string_view key;
        std::optional<int64_t> value;
        if (!NextTag("key") || !NextText(key) || !NextTag("/key") || !NextInteger(value)) return std::nullopt;
        if (key == "start") {
          start = value;
        } else if (key == "length") {
          length = value;
        } else {
          return std::nullopt;
        }
      }
      if (!start || !length || *start < 0 || *length < 0) return std::nullopt;
      map.push_back({*start, *length});
    }
    if (!NextTag("/array") || !End()) return std::nullopt;
    return map;
  }

 private:
  // The next token is the tag `name` (or, with attributes allowed, starts with it and a space).
  bool NextTag(std::string_view name, bool attributes = false) {
    if (next == tokens.size() || !tokens[next].tag) return false;
    const std::string_view tag = tokens[next].text;
    if (tag != name && !(attributes && tag.starts_with(std::string(name) + " "))) return false;
    ++next;
    return true;
  }

  bool NextText(std::string_view& text) {
    if (next == tokens.size() || tokens[next].tag) return false;
    text = tokens[next++].text;
    return true;
  }

  bool NextInteger(std::optional<int64_t>& value) {
    std::string_view text;
    if (!NextTag("integer") || !NextText(text) || !NextTag("/integer")) return false;
    int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    value = number;
    return true;
  }

  bool End() { return NextTag("/plist") && next == tokens.size(); }

  const std::vector<Token>& tokens;
  size_t next = 0;
};

}  // namespace

bool WriteSegmentMap(const std::string& path, const std::vector<DownloadNode>& map) {
  std::string xml(kHeader);
  if (map.empty()) {
    xml += "<array/>\n";
  } else {
    xml += "<array>\n";
    for (const DownloadNode& node : map) {
      xml += "\t<dict>\n\t\t<key>length</key>\n\t\t<integer>" + std::to_string(node.length) +
             "</integer>\n\t\t<key>start</key>\n\t\t<integer>" + std::to_string(node.start) + "</integer>\n\t</dict>\n";
    }
    xml += "</array>\n";
  }
  xml += "</plist>\n";

  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, xml) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

std::optional<StoredSegmentMap> ReadSegmentMap(const std::string& path, int64_t partSize, std::string& problem) {
  problem.clear();
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  if (size > kLargestMap) {
    problem = "larger than any map";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  const std::string xml{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto tokens = Tokenize(xml);
  auto ranges = tokens ? MapParser(*tokens).Parse() : std::nullopt;
  if (!in || !ranges) {
    problem = "not a segment map";
    return std::nullopt;
  }
  // Any size will do here: the check sees to order, overlaps, overflow and count, so that the ends below
  // are sound.
  if (const auto unsound = SegmentMapProblem(*ranges, std::numeric_limits<int64_t>::max())) {
    problem = *unsound;
    return std::nullopt;
  }
  StoredSegmentMap map{std::move(*ranges), partSize};
  for (const DownloadNode& node : map.ranges) map.fileSize = std::max(map.fileSize, node.start + node.length);
  return map;
}
