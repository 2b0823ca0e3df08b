#include "App/Log/ShownUrl.h"

#include "App/Log/LogLineEscaping.h"
#include "Model/Helpers/StringFormSize.h"

namespace {

// Everything between "//" and the last "@" of the authority goes. The text is cut as it came, before any decoding:
// a decoded "/", "?" or "#" of a password would end the authority early and keep the rest of the password in.
std::string withoutUserInformation(std::string text)
{
    const size_t slashes = text.find("//");
    if (slashes == std::string::npos)
        return text;
    const size_t start = slashes + 2;
    const size_t end = std::min(text.find_first_of("/?#", start), text.size());
    const size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < start)
        return text;
    text.erase(start, at + 1 - start);
    return text;
}

} // namespace

std::string shownUrl(std::string_view url)
{
    const std::string readable =
        StringFormSize::stringRemovingPercentEncoding(withoutUserInformation(std::string(url)));
    return LogLineEscaping::escaped(QString::fromStdString(readable)).toStdString();
}
