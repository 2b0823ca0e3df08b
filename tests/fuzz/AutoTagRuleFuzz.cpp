// A tag's stored auto-tag rule (a property list in the store) built against the editor's fields and
// evaluated on a download: a rule from a damaged or hostile store must neither crash nor hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Model/Tags/AutoTagRule.h"
#include "Model/Tags/RVAutoTagHelper.h"
#include "Platform/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto stored = Platform::parsePropertyList(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!stored || !stored->isDictionary()) return 0;
  const auto rule = AutoTagRule::fromDictionary(*stored, RVAutoTagHelper::predicateOptionsForTag());
  if (!rule) return 0;
  static const Platform::Dictionary download = {
      {"url", "http://downloads.example.org/pub/releases/2024/setup-1.2.3.tar.gz?mirror=eu"},
      {"targetFileName", "setup-1.2.3.tar.gz"},
      {"extensions", Platform::Array{"gz"}},
      {"referrer", "http://www.example.org/download.html"},
      {"commentRepresentation", "nightly build (aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa)"},
      {"fileSize", int64_t(5'242'880)},
  };
  rule->evaluate(download);
  rule->text();
  return 0;
}
