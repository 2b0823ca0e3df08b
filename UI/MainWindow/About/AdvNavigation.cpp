/*
 * Sorts navigation targets by address alone and holds no state. decide has pageAddress fill the
 * format with the current language, then with English, and a target equal to either result stays;
 * otherwise its scheme chooses between browser and nothing.
 */
#include "UI/MainWindow/About/AdvNavigation.h"

#include "UI/Controls/Localized.h"

namespace AdvNavigation {

namespace {

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

QUrl pageAddress(const QString& format, const QString& languageCode)
{
    if (format.isEmpty())
        return {};
    const QUrl url(Localized::format(format, {languageCode}), QUrl::StrictMode);
    if (!url.isValid() || !isWebAddress(url) || url.host().isEmpty())
        return {};
    return url;
}

Decision decide(const QUrl& target, const QString& format, const QString& languageCode)
{
    for (const QString& code : {languageCode, QStringLiteral("en")}) {
        const QUrl page = pageAddress(format, code);
        // An empty page is passed over, or an empty target would equal it and stay.
        if (!page.isEmpty() && target == page)
            return Decision::Stay;
    }
    return isWebAddress(target) ? Decision::OpenInBrowser : Decision::Drop;
}

} // namespace AdvNavigation
