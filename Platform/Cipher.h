#pragma once
// The cipher for values kept enciphered in the task store (task passwords, captured cookies).

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

class UserDefaults;

// AES-256-GCM with a fresh random nonce per value; the output is one line of Base64 holding
// nonce, ciphertext and tag. The key is derived from a random secret created once per installation
// and kept in the user defaults (never a constant in the program).
class Cipher {
public:
    // The user-defaults key that holds the installation's secret (32 bytes of data).
    static constexpr std::string_view keyName = "CipherKey";

    // Reads the installation's secret from `defaults`, creating and saving it when there is none.
    // Throws std::runtime_error when a new secret cannot be saved: values enciphered under it
    // would be unreadable after a restart.
    explicit Cipher(UserDefaults& defaults);
    ~Cipher();
    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;

    // Any bytes (normally UTF-8 text) in; single-line Base64 out.
    std::string encipher(std::string_view text) const;
    // No value for anything encipher() did not produce under this key: garbage, an altered or
    // truncated value, another installation's value, empty input.
    std::optional<std::string> decipher(std::string_view base64) const;

private:
    std::array<unsigned char, 32> _key{};
};

}  // namespace Platform
