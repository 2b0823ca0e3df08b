#include "Model/Records/RecordCipher.h"

#include "Platform/UserDefaults.h"

#include <mutex>

namespace RecordCipher {

namespace {

std::mutex lock;
std::shared_ptr<const Platform::Cipher> current;

} // namespace

std::shared_ptr<const Platform::Cipher> shared()
{
    std::lock_guard guard(lock);
    if (!current)
        current = std::make_shared<const Platform::Cipher>(Platform::UserDefaults::standardUserDefaults());
    return current;
}

void setShared(std::shared_ptr<const Platform::Cipher> cipher)
{
    std::lock_guard guard(lock);
    current = std::move(cipher);
}

} // namespace RecordCipher
