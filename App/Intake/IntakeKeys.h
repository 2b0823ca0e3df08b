#pragma once
// Keys the intake itself puts into an arrival's parameters; any sender's own value under them is dropped.

#include <string_view>

namespace IntakeKeys {

// The person answered for the stored login in the dialog (it was offered for this address): no other is added.
inline constexpr std::string_view loginChosen = "loginChosen";

// A keyring login handed over with a link (by the new-download dialog) names the server and protocol it was saved
// for: it goes only to a link that server serves.
inline constexpr std::string_view loginServer = "loginServer";
inline constexpr std::string_view loginProtocol = "loginProtocol";

} // namespace IntakeKeys
