/*
 * Checks the sealed text format and the refusals of the cipher against a separate Base64 codec
 * built directly on OpenSSL. Each fixture test opens a cipher on a key path and a defaults file in
 * its own temporary folder, seals some text, then deciphers, alters or re-encodes the result. A
 * refusal shows as an empty optional, not as an exception. The last test builds its ciphers from a
 * given secret instead and needs no files.
 */
#include "Platform/Cipher.h"
#include "Platform/UserDefaults.h"

#include "support/TempDir.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>

using Platform::Cipher;
using Platform::UserDefaults;

namespace {

// Reference codec for the checks, straight from OpenSSL.
std::vector<unsigned char> decodeBase64(const std::string& text)
{
    // Four characters give three bytes; the text must be valid padded Base64 and not empty, as the
    // padding count below steps back two characters from its end.
    std::vector<unsigned char> bytes(text.size() / 4 * 3);
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const int size = EVP_DecodeBlock(bytes.data(), in, int(text.size()));
    // EVP_DecodeBlock counts padding as zero bytes: "QUI=" decodes to size 3, and the one '='
    // brings it down to the 2 real bytes.
    const size_t padding = size_t(std::count(text.end() - 2, text.end(), '='));
    bytes.resize(size_t(size) - padding);
    return bytes;
}

std::string encodeBase64(const std::vector<unsigned char>& bytes)
{
    // The extra character takes the NUL that EVP_EncodeBlock writes: 28 bytes need 4 * 10 + 1 =
    // 41, and the resize below cuts that to 40.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    auto* out = reinterpret_cast<unsigned char*>(text.data());
    text.resize(size_t(EVP_EncodeBlock(out, bytes.data(), int(bytes.size()))));
    return text;
}

class CipherTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, which would otherwise dereference a null cipher.
    void SetUp() override { ASSERT_TRUE(cipher); }

    // Enciphering never fails here.
    std::string seal(std::string_view text) const { return cipher->encipher(text).value(); }

    // The order matters: the cipher's initializer uses both members above it, and the folder,
    // built first, is destroyed last.
    TestSupport::TempDir dir{"kavo-cipher"};
    UserDefaults defaults{dir.pathOf("com.tarvex.Kavo3.plist")};
    std::unique_ptr<Cipher> cipher = Cipher::open(dir.pathOf("com.tarvex.Kavo3.cipherkey"), defaults);
};

TEST_F(CipherTest, RoundTripsAsOneLineOfNonceCiphertextAndTag)
{
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"ASCII", "p@ssw0rd; with spaces"},
        {"unicode", "Пароль – 密码 – 🔑"},
        {"10 KB of any bytes", TestSupport::RandomBytes(10 * 1024, 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sealed = seal(c.text);
        EXPECT_EQ(sealed.find_first_of("\r\n"), std::string::npos);
        // 12 bytes of nonce and 16 of tag surround the text, rounded up to whole groups of three:
        // the empty text gives 28 bytes and so 40 characters.
        EXPECT_EQ(sealed.size(), 4 * ((12 + c.text.size() + 16 + 2) / 3));
        EXPECT_EQ(encodeBase64(decodeBase64(sealed)), sealed) << "not plain padded Base64";
        EXPECT_EQ(cipher->decipher(sealed), c.text);
    }
}

TEST_F(CipherTest, EveryEncipheringUsesAFreshNonce)
{
    const std::string first = seal("same text");
    const std::string second = seal("same text");
    EXPECT_NE(first, second);
    const auto nonceOf = [](const std::string& sealed) {
        const auto bytes = decodeBase64(sealed);
        return std::vector<unsigned char>(bytes.begin(), bytes.begin() + 12);
    };
    EXPECT_NE(nonceOf(first), nonceOf(second));
    EXPECT_EQ(cipher->decipher(first), "same text");
    EXPECT_EQ(cipher->decipher(second), "same text");
}

TEST_F(CipherTest, AnyChangedByteGivesNoValue)
{
    const std::vector<unsigned char> sealed = decodeBase64(seal("top secret"));
    // The 10 characters of text make 38 bytes: 0 and 11 are the ends of the nonce, 12 and 17 lie
    // in the ciphertext, 22 and 37 are the ends of the tag.
    for (size_t at : {size_t(0), size_t(11), size_t(12), size_t(17), sealed.size() - 16, sealed.size() - 1}) {
        SCOPED_TRACE(at);
        auto tampered = sealed;
        tampered[at] ^= 0x01;
        EXPECT_EQ(cipher->decipher(encodeBase64(tampered)), std::nullopt);
    }
}

TEST_F(CipherTest, MalformedInputGivesNoValue)
{
    const std::string good = seal("value");
    // The good text is 12 + 5 + 16 = 33 bytes, so 44 characters without padding. Cutting or adding
    // four characters therefore leaves valid Base64, and the refusal has to come from the tag
    // rather than from the decoding.
    const std::string cases[] = {
        "",
        "not base64 at all!",
        "QUJD",                                               // decodes, far too short
        encodeBase64(std::vector<unsigned char>(28, 0)),      // nonce and tag sizes, forged
        good.substr(0, good.size() - 4),                      // truncated
        good + "QUJD",                                        // appended
        good.substr(0, 8) + "\n" + good.substr(8),            // line break inside
        good + "\n",
        " " + good,
        "====",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(cipher->decipher(text), std::nullopt);
    }
}

TEST_F(CipherTest, ValuesOfAnotherInstallationGiveNoValue)
{
    TestSupport::TempDir otherDir{"kavo-cipher-other"};
    UserDefaults otherDefaults{otherDir.pathOf("com.tarvex.Kavo3.plist")};
    const std::unique_ptr<Cipher> other = Cipher::open(otherDir.pathOf("com.tarvex.Kavo3.cipherkey"), otherDefaults);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->decipher(seal("mine")), std::nullopt);
    EXPECT_EQ(cipher->decipher(*other->encipher("theirs")), std::nullopt);
}

TEST(Cipher, OnlyASecretOfTheRightSizeMakesACipher)
{
    // 31 and 33 sit on either side of the accepted 32, so a longer secret is refused too, not cut
    // down.
    for (size_t size : {size_t(0), size_t(16), size_t(31), size_t(33)}) {
        SCOPED_TRACE(size);
        std::string error;
        EXPECT_FALSE(Cipher::withSecret(Platform::Data(size, 7), &error));
        EXPECT_FALSE(error.empty());
    }
    const std::unique_ptr<Cipher> cipher = Cipher::withSecret(Platform::Data(32, 7));
    ASSERT_TRUE(cipher);
    // A second cipher made from the same bytes reads the first one's text: nothing besides the
    // secret has to be shared.
    EXPECT_EQ(Cipher::withSecret(Platform::Data(32, 7))->decipher(*cipher->encipher("same secret")), "same secret");
}

}  // namespace
