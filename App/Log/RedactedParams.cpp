#include "App/Log/RedactedParams.h"

#include "App/Log/ShownUrl.h"

#include <QtCore/QString>

#include <array>
#include <string>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 7> secretKeys{"cookie",    "cookies",          "linkCookies", "userPassword",
                                                     "uidCookie", "StoredCookieAuth", "pass"};

// A list of a hundred thousand links would make a line of megabytes: its first entries and how many more.
constexpr size_t kEntriesShown = 16;

bool isSecretKey(std::string_view key)
{
    for (std::string_view secret : secretKeys) {
        if (QString::fromUtf8(key.data(), key.size())
                .compare(QString::fromUtf8(secret.data(), secret.size()), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::string describe(const Platform::Value& value)
{
    if (const Platform::Dictionary* dictionary = value.asDictionary())
        return redactedParams(*dictionary);
    if (const Platform::Array* array = value.asArray()) {
        std::string text = "(";
        for (size_t i = 0; i < array->size() && i < kEntriesShown; ++i)
            text += (i ? ", " : "") + describe((*array)[i]);
        if (array->size() > kEntriesShown)
            text += ", ... " + std::to_string(array->size() - kEntriesShown) + " more";
        return text + ")";
    }
    if (const std::string* text = value.asString())
        return shownUrl(*text);
    return value.toString("<data>");
}

} // namespace

std::string redactedParams(const Platform::Dictionary& params)
{
    std::string text = "{";
    for (const auto& [key, value] : params)
        text += key + " = " + (isSecretKey(key) ? std::string("<hidden>") : describe(value)) + "; ";
    return text + "}";
}
