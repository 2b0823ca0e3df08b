/*
 * Reads property lists from memory, from files on disk or from compiled-in resources, and writes
 * them out as XML. Both file readers take the same path: load all the bytes, then hand them to the
 * parser passed in, and that choice alone decides whether binary input is accepted. The result is
 * empty or false on failure. No state is kept between calls.
 */
#include "Platform/PropertyList.h"

#include "Platform/AtomicFile.h"
#include "Platform/PropertyListCodecs.h"
#include "Platform/RegularFile.h"

#include <QtCore/QFile>

namespace Platform {

std::optional<Value> parsePropertyList(std::string_view bytes, std::string* error)
{
    if (PropertyListCodecs::isBinary(bytes))
        return PropertyListCodecs::parseBinary(bytes, error);
    return PropertyListCodecs::parseXML(bytes, error);
}

namespace {

// Far beyond any list this program writes.
constexpr size_t maxPropertyListFileBytes = size_t(1) << 25;

// The bytes of a file, or of a resource compiled into the program (":/...").
std::optional<std::string> readBytes(const std::filesystem::path& file, std::string* why)
{
    // Only QFile resolves Qt's resource prefix; the size limit below applies to files on disk.
    if (file.string().starts_with(":/")) {
        QFile resource(QString::fromStdString(file.string()));
        if (!resource.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray bytes = resource.readAll();
        // Built with an explicit size, so NUL bytes in a binary list do not cut it short.
        return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    return readRegularFile(file, maxPropertyListFileBytes, why);
}

std::optional<Value> readWith(const std::filesystem::path& file, std::string* error,
                              std::optional<Value> (*parse)(std::string_view, std::string*))
{
    std::string why;
    const std::optional<std::string> bytes = readBytes(file, &why);
    if (!bytes) {
        // `why` stays empty when a resource does not open; the message then ends at the file name.
        if (error)
            *error = "cannot read " + file.string() + (why.empty() ? "" : ": " + why);
        return std::nullopt;
    }
    return parse(*bytes, error);
}

} // namespace

std::optional<Value> readPropertyList(const std::filesystem::path& file, std::string* error)
{
    return readWith(file, error, parsePropertyList);
}

std::optional<Value> parseXMLPropertyList(std::string_view bytes, std::string* error)
{
    if (PropertyListCodecs::isBinary(bytes)) {
        if (error)
            *error = "a binary property list where only the XML form is read";
        return std::nullopt;
    }
    return PropertyListCodecs::parseXML(bytes, error);
}

std::optional<Value> readXMLPropertyList(const std::filesystem::path& file, std::string* error)
{
    return readWith(file, error, parseXMLPropertyList);
}

std::optional<std::string> propertyListXML(const Value& value, std::string* error)
{
    return PropertyListCodecs::writeXML(value, error);
}

bool writePropertyList(const std::filesystem::path& file, const Value& value, mode_t mode, std::string* error)
{
    std::optional<std::string> xml = PropertyListCodecs::writeXML(value, error);
    // The XML is complete before the file is touched, so a value that cannot be written leaves an
    // existing file as it was.
    return xml && writeFileAtomically(file, *xml, mode, error);
}

} // namespace Platform
