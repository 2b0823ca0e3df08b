/*
 * Opens one cipher on first use and lends it to each call that enciphers or deciphers a value. The
 * cipher, the failure mark and the new-key mark share one mutex, held while the cipher is opened,
 * so threads arriving together wait for a single attempt. Enciphering and deciphering run outside
 * the lock, on the caller's own reference.
 */
#include "Model/Records/RecordCipher.h"

#include "Model/ModelLog.h"
#include "Platform/CipherKey.h"
#include "Platform/UserDefaults.h"

#include <QtCore/QString>

#include <mutex>

namespace RecordCipher {

namespace {

std::mutex lock;
std::shared_ptr<const Platform::Cipher> current;
// Set once the standard cipher could not be made, so that it is neither tried nor reported again.
bool unavailable = false;
bool newKey = false;

} // namespace

std::shared_ptr<const Platform::Cipher> shared()
{
    std::lock_guard guard(lock);
    if (!current && !unavailable) {
        std::string error;
        current = Platform::Cipher::open(Platform::CipherKey::standardFile(),
                                         Platform::UserDefaults::standardUserDefaults(), &error, &newKey);
        if (!current) {
            unavailable = true;
            qCCritical(kavoModel).noquote()
                << "Passwords and cookies cannot be stored or read:" << QString::fromStdString(error);
        }
    }
    return current;
}

bool madeNewKey()
{
    // Opens nothing itself: false until shared() has made the cipher, and false again after
    // setShared.
    std::lock_guard guard(lock);
    return current && newKey;
}

void setShared(std::shared_ptr<const Platform::Cipher> cipher)
{
    std::lock_guard guard(lock);
    current = std::move(cipher);
    // With the failure mark cleared, a null cipher leads to a fresh attempt in shared(); left set,
    // it would keep the answer null.
    unavailable = false;
    newKey = false;
}

std::optional<std::string> encipher(std::string_view text)
{
    const std::shared_ptr<const Platform::Cipher> cipher = shared();
    if (!cipher)
        return std::nullopt;
    std::string error;
    std::optional<std::string> sealed = cipher->encipher(text, &error);
    if (!sealed)
        qCWarning(kavoModel).noquote() << "A value could not be enciphered:" << QString::fromStdString(error);
    return sealed;
}

std::optional<std::string> decipher(std::string_view base64)
{
    const std::shared_ptr<const Platform::Cipher> cipher = shared();
    if (!cipher)
        return std::nullopt;
    return cipher->decipher(base64);
}

} // namespace RecordCipher
