/*
 * Finds, adds and deletes cookie records in a borrowed object context, and hands them out as
 * records or as plain dictionaries. The lookups walk the same fetched list, sorted by creation
 * date, so the oldest of several matches wins. Without a context that list is empty, and lookups
 * find nothing. Adding leaves the change unsaved, while removing saves at once.
 */
#include "Model/Store/KavoCooker.h"

#include "Model/Records/KavoModel.h"
#include "Platform/ObjectStore/ObjectContext.h"

#include <QtCore/QString>
#include <QtCore/QUuid>

#include <chrono>

using Platform::Dictionary;

namespace {

Platform::Date now()
{
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

Dictionary dictionaryOf(const KavoCookie& record)
{
    Dictionary cookie;
    // An unset attribute leaves its key out instead of storing an empty value, so readers must
    // expect missing keys; only "host" is put in regardless.
    auto put = [&cookie](const char* key, auto value) {
        if (value)
            cookie.emplace(key, std::move(*value));
    };
    put("uid", record.uid());
    put("cdat", record.cdat());
    put("mdat", record.mdat());
    put("expdat", record.expdat());
    put("cookie", record.cookieValue());
    put("srvr", record.srvr());
    cookie.emplace("host", record.host());
    return cookie;
}

} // namespace

KavoCookie::Ptr KavoCooker::addCookieValue(std::string_view cookie, std::string_view server)
{
    // The server text is compared exactly, case included. A record found here keeps its uid and
    // creation date, and so its place in the order.
    for (const KavoCookie::Ptr& record : allCookies()) {
        if (record->srvr() == server) {
            record->setCookieValue(cookie);
            return record;
        }
    }
    if (!_context)
        return nullptr;
    KavoCookie::Ptr record = _context->insertNewObject<KavoCookie>(KavoCookie::entityName);
    record->setCdat(now());
    // The uid is stored in upper case without braces, and lookups compare it exactly, so the same
    // uid in lower case finds nothing.
    record->setUid(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString());
    record->setSrvr(server);
    record->setCookieValue(cookie);
    return record;
}

bool KavoCooker::save()
{
    return KavoModel::saveContextAndWait(_context);
}

std::vector<KavoCookie::Ptr> KavoCooker::allCookies() const
{
    if (!_context)
        return {};
    return _context->fetch<KavoCookie>(KavoCookie::entityName, {}, {{"cdat"}});
}

std::vector<Dictionary> KavoCooker::allCookiesDictionary() const
{
    std::vector<Dictionary> cookies;
    for (const KavoCookie::Ptr& record : allCookies())
        cookies.push_back(dictionaryOf(*record));
    return cookies;
}

KavoCookie::Ptr KavoCooker::getCookieByUid(std::string_view uid) const
{
    for (const KavoCookie::Ptr& record : allCookies()) {
        if (record->uid() == uid)
            return record;
    }
    return nullptr;
}

void KavoCooker::removeCookieWithUid(std::string_view uid)
{
    // A record can only be found through a context, so the context needs no check of its own here.
    // The save runs even when nothing was found, and so writes other pending changes too.
    if (const KavoCookie::Ptr record = getCookieByUid(uid))
        _context->deleteObject(record);
    save();
}

std::optional<Dictionary> KavoCooker::getDCookieByHost(std::string_view host) const
{
    // Compared as Unicode text, so that case is ignored beyond ASCII letters as well:
    // "Example.COM" finds "example.com".
    const QString wanted = QString::fromUtf8(host.data(), qsizetype(host.size()));
    for (const KavoCookie::Ptr& record : allCookies()) {
        if (QString::fromStdString(record->host()).compare(wanted, Qt::CaseInsensitive) == 0)
            return dictionaryOf(*record);
    }
    return std::nullopt;
}

std::optional<Dictionary> KavoCooker::getDCookieByUid(std::string_view uid) const
{
    if (const KavoCookie::Ptr record = getCookieByUid(uid))
        return dictionaryOf(*record);
    return std::nullopt;
}
