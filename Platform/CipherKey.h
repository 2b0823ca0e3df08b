#pragma once
// Where the installation's cipher secret lives: a file of its own (mode 0600), so that a damaged or unreadable
// settings file cannot take the secret, and every stored password and cookie with it. Older versions kept the
// secret in the user defaults; it moves to the file once.

#include "Platform/Value.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

class UserDefaults;

namespace CipherKey {

inline constexpr size_t secretSize = 32;
// The user-defaults key under which older versions kept the secret.
inline constexpr std::string_view legacyDefaultsKey = "CipherKey";

// $XDG_CONFIG_HOME/com.tarvex.Kavo3.cipherkey
std::filesystem::path standardFile();

// The installation's secret, from the first of:
// - the key file. One that cannot be read or holds no secret is reported, never replaced; one others may read
//   is made the owner's alone (mode 0600), or warned about;
// - the secret older versions kept: in `defaults`, or in their file or a copy of it moved aside as unreadable
//   (".corrupt...", taken from its text when it no longer parses). It is saved to the key file (and then
//   dropped from `defaults`);
// - a new random secret saved to the key file, but only when no settings file or copy may hold an old one.
// None, with `error` saying why and what to do, when there is no secret to be had: never a new secret that
// would leave the values enciphered under an old one unreadable. `madeNew` tells whether the secret was made now.
std::optional<Data> load(const std::filesystem::path& keyFile, UserDefaults& defaults, std::string* error = nullptr,
                         bool* madeNew = nullptr);

} // namespace CipherKey

} // namespace Platform
