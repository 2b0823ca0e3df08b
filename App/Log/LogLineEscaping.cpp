#include "App/Log/LogLineEscaping.h"

#include "Platform/LogLineBreaks.h"

#include <QtCore/QtGlobal>

#include <algorithm>

namespace {

QtMessageHandler previousHandler = nullptr;

void escapingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    previousHandler(type, context, LogLineEscaping::escaped(message));
}

} // namespace

LogLineEscaping::LogLineEscaping()
{
    previousHandler = qInstallMessageHandler(escapingHandler);
}

LogLineEscaping::~LogLineEscaping()
{
    qInstallMessageHandler(previousHandler);
}

QString LogLineEscaping::escaped(const QString& message)
{
    if (std::none_of(message.begin(), message.end(), [](QChar c) { return Platform::breaksLogLine(c.unicode()); }))
        return message;
    QString text;
    text.reserve(message.size() + 16);
    for (const QChar c : message) {
        const char16_t code = c.unicode();
        if (!Platform::breaksLogLine(code))
            text += c;
        else if (code == '\n')
            text += u"\\n";
        else if (code == '\r')
            text += u"\\r";
        else if (code == '\t')
            text += u"\\t";
        else if (code <= 0xFF)
            text += QString("\\x%1").arg(uint(code), 2, 16, QChar('0'));
        else
            text += QString("\\u%1").arg(uint(code), 4, 16, QChar('0'));
    }
    return text;
}
