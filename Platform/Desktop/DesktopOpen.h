#pragma once
// Shows a file, a folder or a web address in the program the desktop chooses for it, through xdg-open.
// Main thread: xdg-open's end is heard by its event loop.

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <string>

namespace Platform::Desktop {

// Starts xdg-open on `target` (an absolute path or a URL) and returns without waiting for it. Its standard error
// is a file of its own, never ours: when xdg-open fails, its status and the first lines it wrote are logged, each
// line as "xdg-open: <line>". False, with the reason in `why`, when it did not start.
bool openWithDesktop(const QString& target, std::string* why = nullptr);
// A local file as its path, any other URL as its encoded text.
bool openWithDesktop(const QUrl& target, std::string* why = nullptr);

} // namespace Platform::Desktop
