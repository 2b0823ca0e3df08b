#include "FetchOptions.h"

#include <charconv>
#include <filesystem>
#include <limits>
#include <set>
#include <stdexcept>
#include <string_view>

namespace fs = std::filesystem;

namespace {

int64_t ReadNumber(std::string_view name, std::string_view text, int64_t low, int64_t high) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    throw std::invalid_argument(std::string(name) + " takes a whole number from " + std::to_string(low) + " to " +
                                std::to_string(high) + ", not \"" + std::string(text) + "\"");
  }
  return value;
}

// The last segment of the URL's path, without query or fragment; "index.html" when there is none.
std::string FileNameOfUrl(const std::string& url) {
  const auto schemeEnd = url.find("://");
  const auto pathStart = url.find('/', schemeEnd == std::string::npos ? 0 : schemeEnd + 3);
  if (pathStart == std::string::npos) return "index.html";
  std::string path = url.substr(pathStart);
  path = path.substr(0, path.find_first_of("?#"));
  const std::string name = path.substr(path.rfind('/') + 1);
  if (name.empty() || name == "." || name == "..") return "index.html";
  return name;
}

}  // namespace

const char* FetchUsage() {
  return "usage: engine-fetch [--connections N] [--limit BYTES_PER_S] [--global-limit BYTES_PER_S]\n"
         "                    [--jobs-limit N] [--ca-file F] [--out PATH] URL...\n"
         "       engine-fetch --help\n"
         "Downloads each URL as a job of the download engine. PATH is the file for one URL, or an existing\n"
         "folder for several. A file is written as PATH.part with its segment map in PATH.map and renamed\n"
         "to PATH once complete; running the same command again continues an unfinished download, and a\n"
         "second run on a file that another is writing fails at once. A URL may carry a user and password\n"
         "(http://user:password@host/file, percent-encoded where needed); they are sent only as credentials.\n";
}

FetchOptions ParseFetchOptions(int argc, char** argv) {
  FetchOptions options;
  constexpr int64_t maxRate = std::numeric_limits<int32_t>::max();
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!arg.starts_with("--")) {
      options.urls.emplace_back(arg);
      continue;
    }
    if (arg == "--help") {
      options.help = true;
      return options;
    }
    // "--name value" or "--name=value".
    std::string_view name = arg;
    std::string_view value;
    if (const auto equals = arg.find('='); equals != std::string_view::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      throw std::invalid_argument(std::string(name) + " needs a value");
    }
    if (name == "--connections") {
      options.connections = static_cast<uint8_t>(ReadNumber(name, value, 1, 255));
    } else if (name == "--limit") {
      options.limit = static_cast<int32_t>(ReadNumber(name, value, 0, maxRate));
    } else if (name == "--global-limit") {
      options.globalLimit = static_cast<int32_t>(ReadNumber(name, value, 0, maxRate));
    } else if (name == "--jobs-limit") {
      options.jobsLimit = static_cast<int32_t>(ReadNumber(name, value, 1, 1000));
    } else if (name == "--ca-file") {
      options.caFile = value;
    } else if (name == "--out") {
      options.out = value;
    } else {
      throw std::invalid_argument("unknown option " + std::string(name));
    }
  }
  if (options.urls.empty()) throw std::invalid_argument("no URL given");
  return options;
}

std::vector<std::string> OutputPaths(const FetchOptions& options) {
  std::error_code error;
  const bool outIsFolder = !options.out.empty() && fs::is_directory(options.out, error);
  if (!options.out.empty() && !outIsFolder && options.urls.size() > 1) {
    throw std::invalid_argument("--out must be an existing folder when several URLs are given");
  }
  std::vector<std::string> paths;
  std::set<std::string> seen;
  for (const std::string& url : options.urls) {
    fs::path path;
    if (!options.out.empty() && !outIsFolder) {
      path = options.out;
    } else {
      path = fs::path(outIsFolder ? options.out : ".") / FileNameOfUrl(url);
    }
    path = fs::absolute(path).lexically_normal();
    if (!seen.insert(path.string()).second) {
      throw std::invalid_argument("two URLs would be saved as " + path.string() + "; give each its own --out folder");
    }
    paths.push_back(path.string());
  }
  return paths;
}
