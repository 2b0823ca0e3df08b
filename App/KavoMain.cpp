#include "App/KavoMain.h"

#include "App/AppDelegate.h"
#include "App/BusDesktop.h"
#include "App/FacadeEngineOps.h"
#include "App/KavoLogger.h"
#include "App/LogFile.h"
#include "App/QuitSignals.h"
#include "Platform/LibsecretStore.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// The exit status when another Kavo holds the folders.
constexpr int alreadyRunningStatus = 2;

} // namespace

int kavoMain(int argc, char** argv)
{
    // A peer that closes its end makes writes fail with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    // The terminal keeps a way to tell the user why the program stops before its loop runs.
    FILE* console = fdopen(::dup(STDERR_FILENO), "w");
    const std::filesystem::path log = LogFile::logFilePath();
    std::string error;
    if (!LogFile::initLogger(log, &error))
        std::fprintf(stderr, "Kavo: %s; logging to the terminal\n", error.c_str());
    qSetMessagePattern("%{time yyyy-MM-dd hh:mm:ss.zzz} %{if-category}%{category} %{endif}%{type}: %{message}");

    QCoreApplication application(argc, argv);
    AppEnvironment environment;
    environment.engine = std::make_shared<FacadeEngineOps>();
    environment.keyring = std::make_shared<Platform::LibsecretStore>();
    environment.desktop = std::make_shared<BusDesktop>();
    for (int i = 1; i < argc; ++i)
        environment.arguments.emplace_back(argv[i]);
    AppDelegate delegate(std::move(environment));

    QuitSignals quitSignals([&delegate](int signal) {
        KavoLogger::info("quit requested by signal %d", signal);
        if (delegate.requestQuit(false))
            QCoreApplication::exit(delegate.exitStatus());
    });
    if (!delegate.launch()) {
        if (console)
            std::fprintf(console, "Kavo: another Kavo is running with the same folders; see %s\n", log.c_str());
        return alreadyRunningStatus;
    }
    if (console)
        std::fclose(console);
    if (delegate.isTerminateApp())
        return delegate.exitStatus();
    return QCoreApplication::exec();
}
