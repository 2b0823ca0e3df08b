/*
 * Stateless helpers that classify and clean URL text; each works on a view and returns a new
 * string or a plain yes or no.
 */
#include "App/Intake/UrlText.h"

#include "Model/Helpers/StringFormSize.h"
#include "Platform/ExtensionLinks.h"

#include <cctype>

namespace UrlText {

std::optional<std::string> strictlyDecoded(std::string_view text)
{
    return Platform::ExtensionLinks::decoded(text);
}

std::optional<std::string> decodedTwice(std::string_view text)
{
    return strictlyDecoded(StringFormSize::stringRemovingPercentEncoding(text));
}

std::string trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    // A non-blank exists here, so the second search cannot fail: " ab " gives first 1, last 2,
    // length 2.
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

bool beginsWith(std::string_view text, std::string_view prefix)
{
    // substr stops at the text's end, so a text shorter than the prefix compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

bool beginsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        // tolower is undefined for a negative char, hence the casts.
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

bool isWebLine(std::string_view text)
{
    return beginsWithNoCase(text, "http") || beginsWithNoCase(text, "ftp");
}

} // namespace UrlText
