// XML property lists (settings, package files, strings tables): what is read can be written, and what is
// written reads back as the same value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Platform/PropertyList.h"
#include "Platform/PropertyListCodecs.h"
#include "PropertyListRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto value = Platform::PropertyListCodecs::parseXML(bytes, nullptr)) CheckRoundTrip(*value);
  return 0;
}
