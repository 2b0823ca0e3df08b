/*
 * Encodes bytes with ACE's Base64 codec and copies the result into a string without trailing line
 * ends. Empty input returns early, and a null result from the codec becomes std::bad_alloc.
 */
#include "RavlinCore/Base64.h"

#include <ace/Codecs.h>

#include <memory>

std::string Base64Encode(std::string_view bytes) {
  if (bytes.empty()) {
    return {};
  }
  size_t length = 0;
  // Unchunked: ACE would otherwise break the text into lines of 72 characters.
  std::unique_ptr<ACE_Byte[]> encoded(
      ACE_Base64::encode(reinterpret_cast<const ACE_Byte*>(bytes.data()), bytes.size(), &length, false));
  if (!encoded) {
    throw std::bad_alloc();
  }
  std::string text(reinterpret_cast<const char*>(encoded.get()), length);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return text;
}
