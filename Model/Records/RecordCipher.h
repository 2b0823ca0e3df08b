#pragma once
// The one cipher of the values the task store keeps enciphered: task passwords, captured cookies and
// the cookie text in a task's package.

#include "Platform/Cipher.h"

#include <memory>

namespace RecordCipher {

// Made on first use from the standard user defaults (which then hold the installation's secret);
// throws std::runtime_error when that secret cannot be saved.
std::shared_ptr<const Platform::Cipher> shared();
// Start-up and tests choose another; none goes back to the standard one on the next use.
void setShared(std::shared_ptr<const Platform::Cipher> cipher);

} // namespace RecordCipher
