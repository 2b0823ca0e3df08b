// A chunked body as it arrives: however the bytes are split between receives, the decoder must pass on the
// same data and agree on where the body ends or that its framing is broken.
#include <cstddef>
#include <cstdint>
#include <string>

#include "RavlinCore/ChunkedDecoder.h"
#include "RavlinCore/Exceptions.h"

namespace {

struct Outcome {
  std::string body;
  bool finished = false;
  bool broken = false;
};

// Decodes the bytes in pieces of at most `piece` bytes.
Outcome Decode(const char* bytes, size_t length, size_t piece) {
  Threads::ChunkedDecoder decoder;
  Outcome outcome;
  try {
    for (size_t at = 0; at < length && !decoder.Finished(); at += piece) {
      const size_t take = length - at < piece ? length - at : piece;
      if (decoder.Decode(bytes + at, take, outcome.body) > take) __builtin_trap();
    }
  } catch (const Exceptions::ThreadException&) {
    outcome.broken = true;
  }
  outcome.finished = decoder.Finished();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the size of the pieces.
  const size_t piece = data[0] % 16 + 1;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const Outcome whole = Decode(bytes, size - 1, size);
  const Outcome split = Decode(bytes, size - 1, piece);
  if (whole.broken != split.broken) __builtin_trap();
  if (!whole.broken && (whole.body != split.body || whole.finished != split.finished)) __builtin_trap();
  return 0;
}
