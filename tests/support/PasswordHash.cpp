/*
 * Builds a random SHA-512 crypt setting and lets crypt_r hash the password with it, so hashing one
 * password twice gives different strings.
 */
#include "support/PasswordHash.h"

#include <crypt.h>

#include <memory>
#include <random>
#include <stdexcept>

namespace TestSupport {

std::string PasswordHash(std::string_view password)
{
    static const char alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    std::string setting = "$6$";
    // The array's size counts its terminating NUL: 65 - 1 leaves 64 characters to draw from.
    for (int i = 0; i < 16; ++i)
        setting += alphabet[random() % (sizeof alphabet - 1)];
    setting += '$';
    auto data = std::make_unique<crypt_data>();  // about 32 KiB: not for the stack
    const char* hash = ::crypt_r(std::string(password).c_str(), setting.c_str(), data.get());
    // crypt_r reports failure by null or by a string that starts with "*".
    if (!hash || hash[0] == '*')
        throw std::runtime_error("crypt_r refused SHA-512");
    return hash;
}

}  // namespace TestSupport
