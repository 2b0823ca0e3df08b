/*
 * Loads the compiled-in property list on first use and opens the web addresses stored in it. Both
 * menu actions go through openAddressForKey(), which checks the address before handing it on.
 */
#include "UI/Controls/ProgramInfo.h"

#include "Platform/PropertyList.h"

#include <QtCore/QFile>
#include <QtGui/QDesktopServices>

namespace ProgramInfo {

const Platform::Dictionary& infoDictionary()
{
    // The static runs the lambda on the first call; a failed read is kept as an empty dictionary
    // and not tried again.
    static const Platform::Dictionary info = [] {
        QFile file(QStringLiteral(":/Info.plist"));
        if (!file.open(QIODevice::ReadOnly))
            return Platform::Dictionary{};
        // The parser gets a view into these bytes, so they must stay alive until it returns.
        const QByteArray bytes = file.readAll();
        const auto parsed = Platform::parsePropertyList(std::string_view(bytes.constData(), size_t(bytes.size())));
        return parsed ? parsed->toDictionary() : Platform::Dictionary{};
    }();
    return info;
}

QUrl addressForKey(const Platform::Dictionary& info, std::string_view key)
{
    const std::string* text = Platform::lookup(info, key).asString();
    if (!text)
        return {};
    const QUrl url(QString::fromStdString(*text), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return {};
    return url;
}

bool openAddressForKey(std::string_view key, const Platform::Dictionary& info,
                       const std::function<bool(const QUrl&)>& open)
{
    const QUrl url = addressForKey(info, key);
    if (url.isEmpty())
        return false;
    return open ? open(url) : QDesktopServices::openUrl(url);
}

bool showHelpAction(const std::function<bool(const QUrl&)>& open)
{
    return openAddressForKey("KavoHelpURL", infoDictionary(), open);
}

bool homePageAction(const std::function<bool(const QUrl&)>& open)
{
    return openAddressForKey("KavoHomePageURL", infoDictionary(), open);
}

} // namespace ProgramInfo
