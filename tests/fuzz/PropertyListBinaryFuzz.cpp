// Binary property lists (packages and defaults written elsewhere): what is read can be written as XML, and
// that reads back as the same value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Platform/PropertyList.h"
#include "Platform/PropertyListCodecs.h"
#include "PropertyListRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto value = Platform::PropertyListCodecs::parseBinary(bytes, nullptr)) CheckRoundTrip(*value);
  return 0;
}
