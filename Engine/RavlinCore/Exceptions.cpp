/*
 * Builds the what() text of the engine's exceptions once, in the constructor, so that what()
 * itself only returns a stored string. Each constructor passes its location and detail to
 * LocationText, which shortens the path through TreePath and adds errno; ThreadText extends that
 * result with the worker's status and error code.
 */
#include "RavlinCore/Exceptions.h"

#include <cerrno>

namespace Exceptions {

namespace {

// The source tree's root as the compiler spelled it: this file's path minus its place in the tree.
std::string_view SourceRoot() {
  // With __FILE__ "/src/Engine/RavlinCore/Exceptions.cpp" the root is "/src/". Any other ending
  // gives an empty root, and TreePath then leaves the directories in place.
  constexpr std::string_view self = __FILE__;
  constexpr std::string_view inTree = "Engine/RavlinCore/Exceptions.cpp";
  return self.ends_with(inTree) ? self.substr(0, self.size() - inTree.size()) : std::string_view{};
}

std::string_view TreePath(std::string_view file) {
  const std::string_view root = SourceRoot();
  if (!root.empty() && file.starts_with(root)) {
    file.remove_prefix(root.size());
  }
  // Only a dot after the last slash starts an extension: "a.b/File" keeps its whole name.
  const auto dot = file.rfind('.');
  const auto slash = file.rfind('/');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    file = file.substr(0, dot);
  }
  return file;
}

std::string LocationText(SourceLocation where, std::string_view detail) {
  // Read before any string is built, because an allocation may change errno.
  const int lastError = errno;
  std::string text(TreePath(where.file));
  text += " : " + std::to_string(where.line) + " : ";
  if (!detail.empty()) {
    text.append(detail);
    text += " : ";
  }
  text += "last api error " + std::to_string(lastError) + " ";
  return text;
}

std::string ThreadText(SourceLocation where, std::string_view detail, int32_t status, int32_t errorCode) {
  std::string text = LocationText(where, detail);
  text += " :  thread status " + std::to_string(status);
  text += " :  thread error (api or server response) " + std::to_string(errorCode);
  return text;
}

}  // namespace

RunTimeException::RunTimeException(SourceLocation where, int32_t code, std::string_view detail)
    : text(LocationText(where, detail)), code(code) {}

CoreException::CoreException(SourceLocation where, CoreErrorCode code, std::string_view detail)
    : RunTimeException(where, code, detail) {}

ThreadException::ThreadException(SourceLocation where, int32_t errorCode, WorkerStatus status,
                                 std::string_view detail)
    : errorCode(errorCode), status(status), text(ThreadText(where, detail, status, errorCode)) {}

}  // namespace Exceptions
