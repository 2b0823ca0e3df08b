#pragma once
// Every line the process logs stays one line: control characters in a message (a line feed inside a URL handed
// over, a terminal's escape sequence) are written as escapes, so no outside text can forge a log line.

#include <QtCore/QString>

// In front of the message handler that was there, for its own life; one at a time, made on the main thread.
class LogLineEscaping {
public:
    LogLineEscaping();
    ~LogLineEscaping();
    LogLineEscaping(const LogLineEscaping&) = delete;
    LogLineEscaping& operator=(const LogLineEscaping&) = delete;

    // "\n", "\r", "\t", and "\xHH" or "\uHHHH" for the other controls and line separators.
    static QString escaped(const QString& message);
};
