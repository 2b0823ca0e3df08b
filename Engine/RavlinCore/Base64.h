#pragma once

#include <string>
#include <string_view>

// Base64 on one line, as an HTTP header value needs it (Basic authorization).
std::string Base64Encode(std::string_view bytes);
