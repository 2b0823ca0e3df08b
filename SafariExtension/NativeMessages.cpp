/*
 * Moves length-prefixed messages over raw file descriptors. Reading and writing each go through a
 * loop that turns the partial transfers of the system calls into whole ones. A read judges the
 * length before it sizes the body, so a header alone cannot make it allocate more than the cap.
 * After a Fault the stream may stand inside a message, so what follows on it can no longer be
 * split into messages.
 */
#include "SafariExtension/NativeMessages.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace NativeMessages {

namespace {

// Fills `size` bytes; answers how many arrived before the end of the channel, or -1 on a read error.
ssize_t readFully(int fd, char* into, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, into + done, size - done);
        // A signal that interrupts the call before a byte has moved is no error; the same range is
        // asked for again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += std::size_t(got);
    }
    return ssize_t(done);
}

bool writeFully(int fd, const char* from, std::size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, from, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        from += put;
        size -= std::size_t(put);
    }
    return true;
}

} // namespace

ReadResult readMessage(int fd, std::string& body, std::string& why)
{
    char header[sizeof(std::uint32_t)];
    const ssize_t headerBytes = readFully(fd, header, sizeof header);
    // Nothing at all before a length is the orderly end; 1 to 3 bytes are a length cut short, told
    // as a Fault below.
    if (headerBytes == 0)
        return ReadResult::End;
    if (headerBytes < 0) {
        why = std::string("cannot read the channel: ") + std::strerror(errno);
        return ReadResult::Fault;
    }
    if (std::size_t(headerBytes) < sizeof header) {
        why = "the channel closed inside a message's length";
        return ReadResult::Fault;
    }
    std::uint32_t length = 0;
    // Copied as raw bytes, which keeps the machine's order and needs no alignment: on a
    // little-endian machine 05 00 00 00 gives 5.
    std::memcpy(&length, header, sizeof length);
    if (length == 0) {
        why = "a message of length 0";
        return ReadResult::Fault;
    }
    if (length > maximumLength) {
        why = "a message of " + std::to_string(length) + " bytes, over the cap of " + std::to_string(maximumLength);
        return ReadResult::Fault;
    }
    body.assign(length, '\0');
    const ssize_t bodyBytes = readFully(fd, body.data(), length);
    if (bodyBytes < 0) {
        why = std::string("cannot read the channel: ") + std::strerror(errno);
        return ReadResult::Fault;
    }
    if (std::size_t(bodyBytes) < length) {
        why = "the channel closed inside a message";
        return ReadResult::Fault;
    }
    return ReadResult::Message;
}

bool writeMessage(int fd, std::string_view body)
{
    const std::uint32_t length = std::uint32_t(body.size());
    char header[sizeof length];
    std::memcpy(header, &length, sizeof length);
    // A header that could not be written whole stops here, before the body is tried.
    return writeFully(fd, header, sizeof header) && writeFully(fd, body.data(), body.size());
}

} // namespace NativeMessages
