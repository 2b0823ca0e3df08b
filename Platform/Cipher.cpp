#include "Platform/Cipher.h"

#include "Platform/CipherKey.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>
#include <vector>

namespace Platform {
namespace {

constexpr size_t nonceSize = 12;
constexpr size_t tagSize = 16;
// Ties the derived key to this one use of the installation's secret.
constexpr std::string_view derivationInfo = "com.tarvex.Kavo3 stored values";

using Bytes = std::vector<unsigned char>;

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

// HKDF-SHA256 without salt: the secret is already uniformly random.
bool deriveKey(const Data& secret, std::array<unsigned char, 32>& key)
{
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    EVP_KDF_CTX* context = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
    EVP_KDF_free(kdf);
    const OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>("SHA256"), 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<uint8_t*>(secret.data()), secret.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(derivationInfo.data()),
                                          derivationInfo.size()),
        OSSL_PARAM_construct_end(),
    };
    const bool derived = context && EVP_KDF_derive(context, key.data(), key.size(), parameters) == 1;
    EVP_KDF_CTX_free(context);
    return derived;
}

bool fail(std::string* error, const std::string& what)
{
    if (error)
        *error = "Cipher: " + what;
    return false;
}

std::string toBase64(const Bytes& bytes)
{
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');  // + the NUL EVP_EncodeBlock appends
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), int(bytes.size()));
    text.resize(size_t(written));
    return text;
}

bool isBase64Character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Strict: padded, no whitespace, no line breaks. EVP_DecodeBlock alone would skip blanks and
// count padding as data.
std::optional<Bytes> fromBase64(std::string_view text)
{
    if (text.empty() || text.size() % 4 != 0 || text.size() > INT_MAX)
        return std::nullopt;
    size_t padding = 0;
    while (padding < 2 && text[text.size() - 1 - padding] == '=')
        ++padding;
    for (size_t i = 0; i < text.size() - padding; ++i) {
        if (!isBase64Character(text[i]))
            return std::nullopt;
    }
    Bytes bytes(text.size() / 4 * 3);
    const int decoded = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                        int(text.size()));
    if (decoded < int(padding))
        return std::nullopt;
    bytes.resize(size_t(decoded) - padding);
    return bytes;
}

}  // namespace

std::unique_ptr<Cipher> Cipher::open(const std::filesystem::path& keyFile, UserDefaults& defaults, std::string* error,
                                     bool* madeNew)
{
    std::optional<Data> secret = CipherKey::load(keyFile, defaults, error, madeNew);
    if (!secret)
        return nullptr;
    std::unique_ptr<Cipher> cipher = withSecret(*secret, error);
    OPENSSL_cleanse(secret->data(), secret->size());
    return cipher;
}

std::unique_ptr<Cipher> Cipher::withSecret(const Data& secret, std::string* error)
{
    std::unique_ptr<Cipher> cipher(new Cipher);
    if (secret.size() != CipherKey::secretSize) {
        fail(error, "a secret of " + std::to_string(secret.size()) + " bytes");
        return nullptr;
    }
    if (!deriveKey(secret, cipher->_key)) {
        fail(error, "key derivation failed");
        return nullptr;
    }
    return cipher;
}

Cipher::~Cipher()
{
    OPENSSL_cleanse(_key.data(), _key.size());
}

std::optional<std::string> Cipher::encipher(std::string_view text, std::string* error) const
{
    if (text.size() > INT_MAX / 2) {
        fail(error, "value too large");
        return std::nullopt;
    }
    Bytes sealed(nonceSize + text.size() + tagSize);
    unsigned char* nonce = sealed.data();
    unsigned char* body = nonce + nonceSize;
    unsigned char* tag = body + text.size();
    if (RAND_bytes(nonce, int(nonceSize)) != 1) {
        fail(error, "no random bytes for a nonce");
        return std::nullopt;
    }

    Context context(EVP_CIPHER_CTX_new());
    int length = 0;
    bool sealedOk = context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, _key.data(), nonce) == 1;
    if (sealedOk && !text.empty())
        sealedOk = EVP_EncryptUpdate(context.get(), body, &length, reinterpret_cast<const unsigned char*>(text.data()),
                                     int(text.size())) == 1;
    sealedOk = sealedOk && EVP_EncryptFinal_ex(context.get(), body + length, &length) == 1 &&
               EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, int(tagSize), tag) == 1;
    if (!sealedOk) {
        fail(error, "encryption failed");
        return std::nullopt;
    }
    return toBase64(sealed);
}

std::optional<std::string> Cipher::decipher(std::string_view base64) const
{
    const std::optional<Bytes> sealed = fromBase64(base64);
    if (!sealed || sealed->size() < nonceSize + tagSize)
        return std::nullopt;
    const size_t bodySize = sealed->size() - nonceSize - tagSize;
    const unsigned char* nonce = sealed->data();
    const unsigned char* body = nonce + nonceSize;
    Bytes tag(body + bodySize, body + bodySize + tagSize);

    std::string text(bodySize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(text.data());
    Context context(EVP_CIPHER_CTX_new());
    int length = 0;
    bool opened = context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, _key.data(), nonce) == 1;
    if (opened && bodySize > 0)
        opened = EVP_DecryptUpdate(context.get(), out, &length, body, int(bodySize)) == 1;
    opened = opened && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(tagSize), tag.data()) == 1 &&
             EVP_DecryptFinal_ex(context.get(), out + length, &length) == 1;
    if (!opened) {
        // Never hand out plaintext that failed authentication.
        OPENSSL_cleanse(text.data(), text.size());
        return std::nullopt;
    }
    return text;
}

}  // namespace Platform
