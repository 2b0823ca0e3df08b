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
#include <string_view>
#include <utility>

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

std::string EscapeText(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '&') {
      escaped += "&amp;";
    } else if (c == '<') {
      escaped += "&lt;";
    } else if (c == '>') {
      escaped += "&gt;";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// The text with the five predefined entities replaced; false for any other "&".
bool UnescapeText(std::string_view text, std::string& value) {
  static constexpr std::pair<std::string_view, char> entities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  value.clear();
  while (!text.empty()) {
    if (text.front() != '&') {
      value += text.front();
      text.remove_prefix(1);
      continue;
    }
    const auto known = std::find_if(std::begin(entities), std::end(entities),
                                    [text](const auto& entity) { return text.starts_with(entity.first); });
    if (known == std::end(entities)) return false;
    value += known->second;
    text.remove_prefix(known->first.size());
  }
  return true;
}

class MapParser {
 public:
  explicit MapParser(const std::vector<Token>& tokens) : tokens(tokens) {}

  std::optional<SegmentMap> Parse() {
    SegmentMap map;
    if (!NextTag("plist", true) || !NextTag("dict")) return std::nullopt;
    std::optional<int64_t> size;
    if (!NextKey("ranges") || !NextRanges(map.ranges)) return std::nullopt;
    if (!NextKey("size") || !NextInteger(size)) return std::nullopt;
    if (!NextKey("validator") || !NextString(map.validator)) return std::nullopt;
    if (!NextTag("/dict") || !End()) return std::nullopt;
    map.fileSize = *size;
    return map;
  }

 private:
  bool NextRanges(std::vector<DownloadNode>& ranges) {
    if (NextTag("array/")) return true;
    if (!NextTag("array")) return false;
    while (NextTag("dict")) {
      std::optional<int64_t> start;
      std::optional<int64_t> length;
      while (!NextTag("/dict")) {
        std::string_view key;
        std::optional<int64_t> value;
        if (!NextTag("key") || !NextText(key) || !NextTag("/key") || !NextInteger(value)) return false;
        if (key == "start") {
          start = value;
        } else if (key == "length") {
          length = value;
        } else {
          return false;
        }
      }
      if (!start || !length || *start < 0 || *length < 0) return false;
      ranges.push_back({*start, *length});
    }
    return NextTag("/array");
  }

  bool NextKey(std::string_view name) {
    std::string_view key;
    return NextTag("key") && NextText(key) && key == name && NextTag("/key");
  }

  // <string/>, <string></string> or <string>text</string>.
  bool NextString(std::string& value) {
    value.clear();
    if (NextTag("string/")) return true;
    if (!NextTag("string")) return false;
    std::string_view text;
    if (NextText(text) && !UnescapeText(text, value)) return false;
    return NextTag("/string");
  }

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

bool WriteSegmentMap(const std::string& path, const SegmentMap& map) {
  std::string xml(kHeader);
  xml += "<dict>\n\t<key>ranges</key>\n";
  if (map.ranges.empty()) {
    xml += "\t<array/>\n";
  } else {
    xml += "\t<array>\n";
    for (const DownloadNode& node : map.ranges) {
      xml += "\t\t<dict>\n\t\t\t<key>length</key>\n\t\t\t<integer>" + std::to_string(node.length) +
             "</integer>\n\t\t\t<key>start</key>\n\t\t\t<integer>" + std::to_string(node.start) +
             "</integer>\n\t\t</dict>\n";
    }
    xml += "\t</array>\n";
  }
  xml += "\t<key>size</key>\n\t<integer>" + std::to_string(map.fileSize) + "</integer>\n";
  xml += "\t<key>validator</key>\n\t<string>" + EscapeText(map.validator) + "</string>\n</dict>\n</plist>\n";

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

std::optional<SegmentMap> ReadSegmentMap(const std::string& path, std::string& problem) {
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
  auto map = tokens ? MapParser(*tokens).Parse() : std::nullopt;
  if (!in || !map) {
    problem = "not a segment map";
    return std::nullopt;
  }
  if (const auto unsound = SegmentMapProblem(map->ranges, map->fileSize)) {
    problem = *unsound;
    return std::nullopt;
  }
  return map;
}
