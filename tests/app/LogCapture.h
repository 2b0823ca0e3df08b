/*
 * Puts a Qt message handler in place for the lifetime of an object and copies each message into
 * it. The handler is a static function without a context argument, so it finds its object through
 * one static pointer. One static mutex guards that pointer and both lists, as messages may come
 * from any thread. Only one capture may exist at a time, because the destructor clears the pointer
 * and does not bring back an earlier capture. Messages are not passed on to the previous handler
 * meanwhile.
 */
#pragma once
// Collects the lines the program logs (every category), from any thread, while it exists.

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace AppTests {

class LogCapture {
public:
    LogCapture()
    {
        std::lock_guard guard(lock());
        current() = this;
        _previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        // The previous handler returns first; a call already under way in another thread then
        // finds either this object, under the lock, or null.
        qInstallMessageHandler(_previous);
        std::lock_guard guard(lock());
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const
    {
        std::lock_guard guard(lock());
        return _lines;
    }
    // The lines logged as critical errors.
    std::vector<std::string> criticalLines() const
    {
        std::lock_guard guard(lock());
        return _critical;
    }
    // Whether a line holds the text.
    bool contains(const std::string& text) const
    {
        const std::vector<std::string> all = lines();
        return std::any_of(all.begin(), all.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

private:
    static std::mutex& lock()
    {
        static std::mutex mutex;
        return mutex;
    }
    static LogCapture*& current()
    {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        std::lock_guard guard(lock());
        if (!current())
            return;
        current()->_lines.push_back(message.toStdString());
        // A critical message goes into both lists, so lines() and contains() see it too.
        if (type == QtCriticalMsg)
            current()->_critical.push_back(message.toStdString());
    }

    QtMessageHandler _previous = nullptr;
    std::vector<std::string> _lines;
    std::vector<std::string> _critical;
};

} // namespace AppTests
