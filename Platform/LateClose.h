#pragma once
// Descriptors closed on a thread of their own. The last close of a file that was replaced or removed frees its
// blocks, and on a file system that passes each freed block on to the device at once (mounted with `discard`) that
// close waits for the device: tens of milliseconds while downloads are written. A writer that keeps the old file
// open across its replacement and hands the descriptor here leaves that wait to this thread.
// Any thread; the thread it starts ends with the program, after closing what it holds.

namespace Platform {

// Closes `fd` later, on the closing thread; at once, on the caller's thread, when many are waiting already.
void closeLater(int fd);
// Waits until every descriptor handed over so far is closed: for the tests.
void finishLateCloses();

} // namespace Platform
