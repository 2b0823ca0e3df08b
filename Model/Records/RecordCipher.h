#pragma once
// The one cipher of the values the task store keeps enciphered: task passwords, captured cookies and
// the cookie text in a task's package.

#include "Platform/Cipher.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace RecordCipher {

// Made on first use from the standard key file and user defaults (see Platform::CipherKey). Null when it
// cannot be made: the reason is logged once, and values can then be neither enciphered nor deciphered.
std::shared_ptr<const Platform::Cipher> shared();
// Whether the shared cipher's key was made new when it was opened: every value enciphered before is then lost.
bool madeNewKey();
// Start-up and tests choose another; none goes back to the standard one on the next use.
void setShared(std::shared_ptr<const Platform::Cipher> cipher);

// Through the shared cipher. None when there is none or it fails (logged); deciphering also answers none
// for a value this installation did not encipher.
std::optional<std::string> encipher(std::string_view text);
std::optional<std::string> decipher(std::string_view base64);

} // namespace RecordCipher
