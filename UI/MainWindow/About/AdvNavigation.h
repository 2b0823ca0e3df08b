#pragma once
// Where the promotion page may go. The page is a remote document, so it may only move between its own
// language versions; everything else leaves the window, and only web addresses reach the desktop's browser.

#include <QtCore/QString>
#include <QtCore/QUrl>

namespace AdvNavigation {

enum class Decision {
    Stay, // the page's own address in the current language or in English
    OpenInBrowser, // another web address: the browser shows it and the window closes
    Drop, // any other scheme: nothing opens, the window closes
};

// The page format's "%@" filled with `languageCode`; none (an empty URL) when the format is empty or the
// result is not an absolute web address.
QUrl pageAddress(const QString& format, const QString& languageCode);

Decision decide(const QUrl& target, const QString& format, const QString& languageCode);

} // namespace AdvNavigation
