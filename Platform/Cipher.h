#pragma once
// The cipher for values kept enciphered in the task store (task passwords, captured cookies).

#include "Platform/Value.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

class UserDefaults;

// AES-256-GCM with a fresh random nonce per value; the output is one line of Base64 holding
// nonce, ciphertext and tag. The key is derived from the installation's random secret (see CipherKey;
// never a constant in the program).
class Cipher {
public:
    // Under the installation's secret (CipherKey::load). None, with `error` saying why, when there is none.
    // `madeNew` tells whether the secret was made now.
    static std::unique_ptr<Cipher> open(const std::filesystem::path& keyFile, UserDefaults& defaults,
                                        std::string* error = nullptr, bool* madeNew = nullptr);
    // Under `secret` (CipherKey::secretSize bytes). None, with `error` set, for another size or when OpenSSL
    // cannot derive the key.
    static std::unique_ptr<Cipher> withSecret(const Data& secret, std::string* error = nullptr);
    ~Cipher();
    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;

    // Any bytes (normally UTF-8 text) in; single-line Base64 out. None, with `error` set, when OpenSSL fails
    // or the value is beyond 1 GiB.
    std::optional<std::string> encipher(std::string_view text, std::string* error = nullptr) const;
    // No value for anything encipher() did not produce under this key: garbage, an altered or
    // truncated value, another installation's value, empty input.
    std::optional<std::string> decipher(std::string_view base64) const;

private:
    Cipher() = default;

    std::array<unsigned char, 32> _key{};
};

}  // namespace Platform
