#pragma once
// The browser's native-messaging channel: each message is a 4-byte length in this machine's byte order followed
// by that many bytes of UTF-8 JSON. A browser may send up to 4 GB, so the host keeps a cap of its own.

#include <cstddef>
#include <string>
#include <string_view>

namespace NativeMessages {

inline constexpr std::size_t maximumLength = 1024 * 1024;

// Message: `body` holds one whole message. End: the browser closed the channel between messages. Fault: `why`
// says what: a length of 0 or over the cap, a channel closed inside a message, a read error.
enum class ReadResult { Message, End, Fault };

// Reads one message from `fd`, across short reads. An oversized body is never read.
ReadResult readMessage(int fd, std::string& body, std::string& why);
// Writes one message whole; false when the channel is gone.
bool writeMessage(int fd, std::string_view body);

} // namespace NativeMessages
