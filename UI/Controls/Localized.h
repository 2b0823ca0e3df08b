#pragma once
// User-visible texts: keys looked up in our strings tables (a missing key shows the key itself).

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace Localized {

QString text(const char* key);
QString text(const QString& key);

// Fills the placeholders "%@" and "%i" of `format` with `arguments` in order ("%%" is a plain "%").
// The arguments go in as they are, never read as placeholders themselves. A placeholder without an argument
// becomes empty; arguments without a placeholder are left out.
QString format(const QString& format, const QStringList& arguments);
// The same with the text of a key as the format.
QString textWithArguments(const char* key, const QStringList& arguments);

} // namespace Localized
