#pragma once
// One HTTP exchange on a stream that is already connected, for tests of what a connection carries.
#include <gtest/gtest.h>

#include <ace/Time_Value.h>

#include <cerrno>
#include <string>

#include "RavlinCore/SocketStream.h"

namespace TestSupport {

// Sends a GET for target (a path, or the whole URL to a proxy) and returns the answer's body: what
// follows the header's blank line up to the server's close. Empty when no whole header came.
inline std::string FetchBody(Sockets::Generic_Socket_Stream& stream, const std::string& target) {
  const ACE_Time_Value timeout(5);
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(stream.send_n(request.data(), request.size(), timeout), static_cast<ssize_t>(request.size()));
  std::string answer;
  char buffer[16384];
  for (int pass = 0; pass < 1000; ++pass) {
    const ssize_t n = stream.recv(buffer, sizeof buffer, timeout);
    if (n <= 0) {
      EXPECT_EQ(n, 0) << "errno " << errno;
      break;
    }
    answer.append(buffer, static_cast<size_t>(n));
  }
  const auto end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

}  // namespace TestSupport
