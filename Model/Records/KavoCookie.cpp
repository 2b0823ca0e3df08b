/*
 * Converts a cookie between plain text and the enciphered bytes that the record stores, and
 * reduces its server attribute to a host. Writing goes through RecordCipher before the attribute
 * changes, so a failed encipherment leaves both value and date alone.
 */
#include "Model/Records/KavoCookie.h"

#include "Model/Helpers/StringFormSize.h"
#include "Model/Records/RecordCipher.h"
#include "Model/Records/UrlParts.h"

void KavoCookie::setCookieValue(std::string_view cookie)
{
    const std::optional<std::string> enciphered = RecordCipher::encipher(cookie);
    if (!enciphered)
        return;
    setCookie(Platform::Data(enciphered->begin(), enciphered->end()));
    setMdat(StringFormSize::currentDate());
}

std::optional<std::string> KavoCookie::cookieValue() const
{
    const std::optional<Platform::Data> stored = cookie();
    if (!stored)
        return std::nullopt;
    // Borrows the bytes of `stored`, which must outlive this view.
    const std::string_view enciphered(reinterpret_cast<const char*>(stored->data()), stored->size());
    return RecordCipher::decipher(enciphered);
}

std::string KavoCookie::host() const
{
    const std::string server = srvr().value_or("");
    const QUrl url = UrlParts::URLWithString(server);
    if (url.isValid() && !url.host().isEmpty())
        return url.host().toStdString();
    return server;
}
