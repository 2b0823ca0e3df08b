#pragma once
// The console logger: diagnostic lines into the log file (standard error, which start-up sends there).
// Any thread.

class KavoLogger {
public:
    KavoLogger() = delete;

    // "error: <text>".
    static void error(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // "warning: <text>".
    static void warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // "info: <text>".
    static void info(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Writes nothing.
    static void debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
};
