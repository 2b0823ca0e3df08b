#include "Platform/Desktop/DesktopOpen.h"

#include "Platform/PlatformLog.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryFile>

#include <algorithm>

namespace Platform::Desktop {

namespace {

// What of a failing xdg-open's error output is logged: its own message comes first, and whatever it started may
// go on writing there.
constexpr qint64 reasonBytes = 2048;
constexpr qsizetype reasonLines = 8;

bool failed(std::string* why, const std::string& reason)
{
    if (why)
        *why = reason;
    return false;
}

void logFailure(int code, QProcess::ExitStatus status, QIODevice& errors)
{
    if (status != QProcess::NormalExit)
        qCWarning(kavoPlatform, "xdg-open ended abnormally");
    else
        qCWarning(kavoPlatform, "xdg-open ended with status %d", code);
    const QList<QByteArray> lines = errors.read(reasonBytes).split('\n');
    for (qsizetype i = 0; i < std::min(lines.size(), reasonLines); ++i) {
        if (!lines[i].trimmed().isEmpty())
            qCWarning(kavoPlatform, "xdg-open: %s", lines[i].constData());
    }
}

} // namespace

bool openWithDesktop(const QString& target, std::string* why)
{
    // xdg-open would take it for an option.
    if (target.isEmpty() || target.startsWith(u'-'))
        return failed(why, "not a path or an address: " + target.toStdString());
    // Not parented: quitting must not kill an xdg-open that waits for the program it started.
    auto* process = new QProcess();
    // A file rather than a pipe: the program xdg-open starts shares it and may outlive both, and a pipe nobody
    // reads any more would end that program with SIGPIPE. Removed with the process, once xdg-open has ended.
    auto* errors = new QTemporaryFile(QDir::temp().filePath(QStringLiteral("kavo-xdg-open-XXXXXX")), process);
    if (!errors->open()) {
        const std::string reason = "no file for its messages: " + errors->errorString().toStdString();
        delete process;
        return failed(why, reason);
    }
    process->setProgram(QStringLiteral("xdg-open"));
    // An argument list, never a shell: the target is one argument whatever it holds.
    process->setArguments({target});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(errors->fileName());
    QObject::connect(process, &QProcess::finished, process, [process, errors](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            logFailure(code, status, *errors);
        process->deleteLater();
    });
    process->start();
    if (!process->waitForStarted()) {
        const std::string reason = process->errorString().toStdString();
        delete process;
        return failed(why, reason);
    }
    return true;
}

bool openWithDesktop(const QUrl& target, std::string* why)
{
    return openWithDesktop(target.isLocalFile() ? target.toLocalFile() : target.toString(QUrl::FullyEncoded), why);
}

} // namespace Platform::Desktop
