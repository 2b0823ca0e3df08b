#include "Platform/LocalizedStrings.h"

#include "Platform/PropertyList.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>

#include <map>
#include <mutex>

namespace Platform {

namespace {

struct Tables {
    std::mutex lock;
    std::map<std::string, Dictionary, std::less<>> loaded;
};

Tables& tables()
{
    static Tables shared;
    return shared;
}

// Reads ":/strings/<table>.plist"; a missing or broken table is reported once and stays empty.
Dictionary loadResource(std::string_view table)
{
    const QString resource = QStringLiteral(":/strings/%1.plist").arg(QString::fromUtf8(table.data(), table.size()));
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Strings table" << resource << "is missing";
        return {};
    }
    const QByteArray bytes = file.readAll();
    std::string error;
    std::optional<Value> root = parsePropertyList(std::string_view(bytes.constData(), bytes.size()), &error);
    if (!root || !root->isDictionary()) {
        qWarning().noquote() << "Strings table" << resource << "is unreadable:" << QString::fromStdString(error);
        return {};
    }
    return std::move(*root->asDictionary());
}

} // namespace

std::string localizedStringForKey(std::string_view key, std::string_view value, std::string_view table)
{
    if (table.empty())
        table = defaultStringsTable;
    Tables& t = tables();
    std::lock_guard guard(t.lock);
    auto it = t.loaded.find(table);
    if (it == t.loaded.end())
        it = t.loaded.emplace(std::string(table), loadResource(table)).first;
    if (const std::string* text = lookup(it->second, key).asString())
        return *text;
    return std::string(value.empty() ? key : value);
}

bool loadStringsTable(std::string_view table, const std::filesystem::path& file)
{
    std::string error;
    std::optional<Value> root = readPropertyList(file, &error);
    if (!root || !root->isDictionary()) {
        qWarning().noquote() << "Strings table" << QString::fromStdString(file.string())
                             << "is unreadable:" << QString::fromStdString(error);
        return false;
    }
    Tables& t = tables();
    std::lock_guard guard(t.lock);
    t.loaded.insert_or_assign(std::string(table), std::move(*root->asDictionary()));
    return true;
}

} // namespace Platform
