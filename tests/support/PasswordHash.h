#pragma once
#include <string>
#include <string_view>

namespace TestSupport {

// A SHA-512 crypt(3) hash ("$6$salt$...") with a fresh salt: the form nginx's auth_basic_user_file and
// proftpd's AuthUserFile both accept, so no password is stored in the clear in a peer's folder.
std::string PasswordHash(std::string_view password);

}  // namespace TestSupport
