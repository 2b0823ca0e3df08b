/*
 * Works out the next URL from the one asked for and the reference a server gave. Split cuts both
 * into parts, ResolveReference takes each part from the reference or the base, depending on which
 * parts the reference states, and the result is joined again. Merge and RemoveDotSegments handle
 * the path between those two steps. SameOrigin stands apart and compares addresses that are
 * already parsed.
 */
#include "RavlinCore/HttpRedirect.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/predicate.hpp>

#include <cctype>
#include <optional>
#include <string_view>

namespace Threads {

namespace {

// An unset optional means the part is absent, which is not the same as empty: "/a?" has the query
// "" and keeps its "?" when joined, while "/a" has none.
struct Reference {
  std::optional<std::string> scheme;
  std::optional<std::string> authority;
  std::string path;
  std::optional<std::string> query;
};

bool IsSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// The order of the cuts matters. The fragment goes first, so a "?" or ":" in it is not taken for a
// separator, and the query goes before the authority: "//h?x=/y" gives authority "h" and query
// "x=/y", not an authority that runs up to the last slash.
Reference Split(std::string_view text) {
  Reference parts;
  if (const size_t hash = text.find('#'); hash != std::string_view::npos) text = text.substr(0, hash);
  const size_t colon = text.find(':');
  if (colon != std::string_view::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(text[0]))) {
    bool scheme = true;
    // A colon further along is no scheme: in "a/b:c" the "/" fails the test, so the whole text
    // stays a path.
    for (size_t i = 0; i < colon; ++i) scheme = scheme && IsSchemeChar(text[i]);
    if (scheme) {
      parts.scheme = boost::algorithm::to_lower_copy(std::string(text.substr(0, colon)));
      text = text.substr(colon + 1);
    }
  }
  if (const size_t question = text.find('?'); question != std::string_view::npos) {
    parts.query = std::string(text.substr(question + 1));
    text = text.substr(0, question);
  }
  if (text.starts_with("//")) {
    const size_t slash = text.find('/', 2);
    parts.authority = std::string(text.substr(2, slash == std::string_view::npos ? std::string_view::npos : slash - 2));
    text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
  }
  parts.path = std::string(text);
  return parts;
}

// "/a/b" becomes "/a". With no slash left the output is emptied, so surplus ".." segments stop at
// the root.
void DropLastSegment(std::string& output) {
  const size_t slash = output.rfind('/');
  output.erase(slash == std::string::npos ? 0 : slash);
}

// Walks the input once: each step only moves its start on, so a long path costs no more than its length.
std::string RemoveDotSegments(std::string_view input) {
  std::string output;
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../")) {
      input.remove_prefix(3);
      DropLastSegment(output);
    } else if (input == "/..") {
      input = "/";
      DropLastSegment(output);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      // The search starts at 1 because a leading "/" belongs to the segment being moved.
      // "/a/b/../c" builds "/a/b", drops back to "/a" and ends as "/a/c".
      const size_t next = input.find('/', 1);
      output += input.substr(0, next);
      input.remove_prefix(next == std::string_view::npos ? input.size() : next);
    }
  }
  return output;
}

std::string Merge(const Reference& base, const std::string& path) {
  if (base.authority && base.path.empty()) return "/" + path;
  const size_t slash = base.path.rfind('/');
  return (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + path;
}

}  // namespace

std::string ResolveReference(const std::string& base, const std::string& reference) {
  const Reference b = Split(base);
  const Reference r = Split(reference);
  Reference t;
  if (r.scheme) {
    t = r;
    t.path = RemoveDotSegments(r.path);
  } else {
    t.scheme = b.scheme;
    if (r.authority) {
      t.authority = r.authority;
      t.path = RemoveDotSegments(r.path);
      t.query = r.query;
    } else {
      t.authority = b.authority;
      if (r.path.empty()) {
        t.path = b.path;
        t.query = r.query ? r.query : b.query;
      } else {
        t.path = RemoveDotSegments(r.path.starts_with('/') ? r.path : Merge(b, r.path));
        t.query = r.query;
      }
    }
  }
  std::string url;
  if (t.scheme) url += *t.scheme + ":";
  if (t.authority) url += "//" + *t.authority;
  url += t.path;
  if (t.query) url += "?" + *t.query;
  return url;
}

bool SameOrigin(const DownloadEntity& a, const DownloadEntity& b) {
  return boost::algorithm::iequals(a.scheme, b.scheme) && boost::algorithm::iequals(a.server, b.server) &&
         a.port == b.port;
}

}  // namespace Threads
