/*
 * Turns printf-style arguments into one text and passes it to Qt's logging at the matching
 * severity, with the level's word in front.
 */
#include "App/Log/KavoLogger.h"

#include "App/Log/AppLog.h"

#include <QString>

#include <cstdarg>

namespace {

QString formatted(const char* format, va_list arguments)
{
    return QString::vasprintf(format, arguments);
}

} // namespace

void KavoLogger::error(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const QString text = formatted(format, arguments);
    va_end(arguments);
    // Without noquote() the QString would appear in quotation marks with its special characters
    // escaped.
    qCCritical(kavoApp).noquote() << "error:" << text;
}

void KavoLogger::warning(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const QString text = formatted(format, arguments);
    va_end(arguments);
    qCWarning(kavoApp).noquote() << "warning:" << text;
}

void KavoLogger::info(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const QString text = formatted(format, arguments);
    va_end(arguments);
    qCInfo(kavoApp).noquote() << "info:" << text;
}

// The caller's arguments are still evaluated, so building an expensive text for this call costs
// time.
void KavoLogger::debug(const char*, ...) {}
