#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "RavlinCore/ChunkedDecoder.h"
#include "RavlinCore/HttpResponse.h"

namespace Threads {

// One request of an HTTP worker and what its answer has told so far. A worker starts a new one with each
// request it sends, so nothing of one answer can leak into the reading of the next.
struct HttpExchange {
  // The request asks for a range.
  bool rangeAsked = false;
  // The bytes received while looking for the end of the response header.
  std::string headerBuffer;
  // The answer's header, once it has ended.
  std::optional<ResponseHeader> response;
  // A 2xx answer's Content-Length; 0 when it had none.
  int64_t contentLength = 0;
  // A 2xx answer uses the chunked transfer coding.
  bool chunked = false;
  ChunkedDecoder decoder;
};

}  // namespace Threads
