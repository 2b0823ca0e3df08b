/*
 * Turns start-up words into URIs or absolute paths, and picks out the entries that name a file on
 * this machine; both directions use the same test for a scheme.
 */
#include "App/Intake/LaunchUris.h"

#include <QtCore/QUrl>

#include <cctype>

namespace LaunchUris {

namespace {

// "scheme:" as URIs begin: a letter, then letters, digits, "+", "-" or ".".
bool hasScheme(const std::string& word)
{
    const size_t colon = word.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(word[0])))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        // The cast matters: bytes of UTF-8 text can be negative as char, which std::isalnum does
        // not accept.
        const unsigned char c = static_cast<unsigned char>(word[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

} // namespace

std::vector<std::string> fromArguments(const std::vector<std::string>& words, const std::filesystem::path& cwd)
{
    std::vector<std::string> uris;
    for (const std::string& word : words) {
        if (word.empty())
            continue;
        // With a `cwd` of "/home/a", "../b.txt" becomes "/home/b.txt"; an absolute word replaces
        // `cwd` in the join.
        if (hasScheme(word))
            uris.push_back(word);
        else
            uris.push_back((cwd / word).lexically_normal().string());
    }
    return uris;
}

std::optional<std::filesystem::path> localFile(const std::string& uri)
{
    if (uri.starts_with('/'))
        return std::filesystem::path(uri);
    // compare gives 0 for equal texts, so a non-zero result means another scheme than "file".
    if (!hasScheme(uri) || QString::fromStdString(uri.substr(0, uri.find(':'))).compare("file", Qt::CaseInsensitive))
        return std::nullopt;
    const QUrl url(QString::fromStdString(uri), QUrl::StrictMode);
    if (!url.isValid() || !(url.host().isEmpty() || url.host() == "localhost") || url.path().isEmpty())
        return std::nullopt;
    return std::filesystem::path(url.path(QUrl::FullyDecoded).toStdString());
}

} // namespace LaunchUris
