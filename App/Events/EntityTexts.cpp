/*
 * Converts stored task texts into the forms a job is described with: an escaped URL, separate
 * cookies, the bytes of an FTP path and the path to request. The functions keep no state between
 * calls and work only on their arguments. Where an FTP path cannot be converted, ftpObject falls
 * back step by step, from Windows-1251 to UTF-8 to the stored text.
 */
#include "App/Events/EntityTexts.h"

#include <QByteArray>
#include <QStringDecoder>

#include <cctype>
#include <cerrno>
#include <iconv.h>
#include <optional>
#include <string_view>

namespace EntityTexts {

namespace {

// UTF-8 to Windows-1251; none when a character has no place there.
std::optional<std::string> toWindows1251(const std::string& utf8)
{
    iconv_t converter = iconv_open("CP1251", "UTF-8");
    // iconv_open reports failure as -1 cast to iconv_t, not as null.
    if (converter == iconv_t(-1))
        return std::nullopt;
    std::string input = utf8;
    std::string output(utf8.size(), '\0'); // never longer than its UTF-8 form
    char* in = input.data();
    size_t inLeft = input.size();
    char* out = output.data();
    size_t outLeft = output.size();
    const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    // A partial conversion is discarded, so the caller gets the whole text or none.
    if (result == size_t(-1) || inLeft != 0)
        return std::nullopt;
    // Cuts off the unused tail: two Cyrillic letters take 4 bytes in UTF-8, leave outLeft at 2 and
    // end as 2 bytes.
    output.resize(output.size() - outLeft);
    return output;
}

bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The text itself is not used; decoding is what sets the error flag read next.
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

std::string escapedUrl(const std::string& text)
{
    // Qt's own escaping always escapes "%", which would turn each escape already there into another text.
    static constexpr std::string_view kept = ":/?#[]@!$&'()*+,;=%-._~";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // Unsigned because isalnum must not be given a negative char, and because the byte indexes
        // hex below: "é" is C3 A9 in UTF-8 and becomes %C3%A9.
        const auto byte = static_cast<unsigned char>(c);
        // The second test keeps letters to ASCII, whatever the C locale counts as alphanumeric.
        if (std::isalnum(byte) && byte < 0x80)
            escaped += c;
        else if (kept.find(c) != std::string_view::npos)
            escaped += c;
        else
            escaped.append({'%', hex[byte >> 4], hex[byte & 0xF]});
    }
    return escaped;
}

std::vector<std::string> cookiePieces(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find("; ", begin);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(begin, end - begin);
        if (!piece.empty() && piece != " ")
            pieces.push_back(std::move(piece));
        // Steps over the two-character separator. For "a=1; b=2" begin goes 0, 5, 10, and 10 is
        // past the size of 8, which ends the loop even though the last piece has no separator.
        begin = end + 2;
    }
    return pieces;
}

std::string ftpObject(const std::string& stored)
{
    const QByteArray decoded = QByteArray::fromPercentEncoding(QByteArray::fromStdString(stored));
    if (!isUtf8(decoded))
        return stored;
    const std::string utf8 = decoded.toStdString();
    return toWindows1251(utf8).value_or(utf8);
}

std::string requestObject(const std::string& object, const std::string& url, const std::string& server)
{
    // Every text ends with an empty one, so without the first test an empty server would turn any
    // URL ending in a slash into a request for "/".
    if (!server.empty() && ((object.empty() && endsWith(url, server)) || endsWith(url, server + "/")))
        return "/";
    return object;
}

} // namespace EntityTexts
