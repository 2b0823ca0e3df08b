#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Threads {

// The data port of a 227 reply: the first place in the text where six comma-separated numbers stand
// ("h1,h2,h3,h4,p1,p2") gives p1 × 256 + p2. The four address numbers are read but not used: the data
// connection goes to the peer of the control connection, wherever the reply points. Nothing when no six
// numbers are found, a number lies outside 0..255, or the port is 0. The work grows linearly with the
// reply's length.
std::optional<uint16_t> ParsePassivePort(std::string_view reply);

}  // namespace Threads
