#include "App/Main/KavoMain.h"

#include "App/AppDelegate.h"
#include "App/Desktop/BusDesktop.h"
#include "App/Engine/FacadeEngineOps.h"
#include "App/Intake/LaunchUris.h"
#include "App/Intake/UrlIntake.h"
#include "App/Log/KavoLogger.h"
#include "App/Log/LogFile.h"
#include "App/Log/LogLineEscaping.h"
#include "App/Log/LoggingPrompt.h"
#include "App/Main/IntakeWiring.h"
#include "App/Main/QuitSignals.h"
#include "App/Scripting/KavoApplication.h"
#include "App/Scripting/KavoService.h"
#include "App/Store/TaskStore.h"
#include "Platform/LibsecretStore.h"
#include "Platform/LongPassLog.h"
#include "Platform/SecretServiceReach.h"
#include "Platform/SingleInstance.h"

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The exit status when another Kavo holds the folders.
constexpr int alreadyRunningStatus = 2;
// The exit status when the running Kavo did not take what this one handed over.
constexpr int noAnswerStatus = 3;
// How long the running Kavo has to answer.
constexpr std::chrono::seconds handOverLimit{10};

// Serves the session's Kavo name, or hands the URIs to the process that does: then the exit status this one ends
// with. None when this process runs on: it owns the name, or there is no bus to share.
std::optional<int> handOverIfRunning(Platform::SingleInstance& instance, const std::vector<std::string>& uris,
                                     FILE* console)
{
    std::string why;
    if (!instance.isConnected(&why)) {
        KavoLogger::info("no session bus (%s): running alone", why.c_str());
        return std::nullopt;
    }
    switch (instance.claim(&why)) {
    case Platform::SingleInstance::Claim::Owned:
        return std::nullopt;
    case Platform::SingleInstance::Claim::Failed:
        KavoLogger::error("cannot be the session's Kavo (%s): running alone", why.c_str());
        return std::nullopt;
    case Platform::SingleInstance::Claim::Taken:
        break;
    }
    if (instance.handOver(uris, handOverLimit, &why)) {
        KavoLogger::info("handed %zu item(s) to the running Kavo", uris.size());
        return 0;
    }
    KavoLogger::error("the running Kavo did not answer: %s", why.c_str());
    if (console)
        std::fprintf(console, "Kavo: the running Kavo did not answer: %s\n", why.c_str());
    return noAnswerStatus;
}

// Nothing to hand, or nobody to hand it to, is no failure.
int handServiceText(const std::string& text)
{
    if (text.empty())
        return 0;
    std::string why;
    if (Platform::SingleInstance().handServiceText(text, std::chrono::seconds(10), &why))
        return 0;
    KavoLogger::info("the clipboard's text went to no Kavo: %s", why.c_str());
    return 0;
}

} // namespace

void quitOnSignal(AppDelegate& delegate, int signal)
{
    KavoLogger::info("quit requested by signal %d", signal);
    if (delegate.requestQuit(false))
        QCoreApplication::exit(delegate.exitStatus());
}

int kavoMain(int argc, char** argv, const ProgramWindows& windows)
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
    const LogLineEscaping oneLinePerMessage;

    const std::unique_ptr<QCoreApplication> application =
        windows.makeApplication ? windows.makeApplication(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    // `Kavo --service`: the desktop's "send to Kavo" hands the clipboard's text to the running Kavo and ends.
    if (std::find(argv + 1, argv + argc, std::string_view("--service")) != argv + argc)
        return handServiceText(windows.clipboardText ? windows.clipboardText() : std::string());
    const Platform::LongPassLog longPasses;
    AppEnvironment environment;
    environment.engine = std::make_shared<FacadeEngineOps>();
    environment.keyring = std::make_shared<Platform::LibsecretStore>();
    environment.desktop = std::make_shared<BusDesktop>();
    // Declared before the controller, so that what lasts of them goes after it.
    ProgramSides sides = windows.makeSides ? windows.makeSides(environment) : ProgramSides{};
    if (!environment.prompt)
        environment.prompt = std::make_shared<LoggingPrompt>();
    for (int i = 1; i < argc; ++i)
        environment.arguments.emplace_back(argv[i]);
    std::error_code noFolder;
    const std::vector<std::string> uris =
        LaunchUris::fromArguments(environment.arguments, std::filesystem::current_path(noFolder));

    // One Kavo per session: a later one hands its URLs and files to the running one and ends, before it touches
    // the folders. Other programs script the same object. Calls that come meanwhile wait for what answers them.
    Platform::SingleInstance instance;
    instance.checkScripts(&KavoApplication::checkScript);
    if (const std::optional<int> status = handOverIfRunning(instance, uris, console))
        return *status;

    // The store next, before any part: every part holds its managers from its start. The engine numbers the
    // store's new tasks, so it outlives the store.
    const std::shared_ptr<EngineOps> engine = environment.engine;
    TaskStore store(*engine);
    if (!store.lock()) {
        if (console)
            std::fprintf(console, "Kavo: another Kavo is running with the same folders; see %s\n", log.c_str());
        return alreadyRunningStatus;
    }
    // This process runs on from here: the calls are answered, and what they ask waits for the parts.
    instance.accept();
    store.open(*environment.prompt);

    AppDelegate delegate(store, std::move(environment));
    UrlIntake intake(intakePartsOf(store, delegate));
    connectIntake(delegate, intake);
    // Declared after what they face, so that they go first.
    const std::unique_ptr<QObject> windowsOver =
        windows.makeWindows ? windows.makeWindows(delegate, intake, std::move(sides.dialogs)) : nullptr;
    KavoService service([&intake](const std::string& text) { intake.openServiceURL(text); });
    KavoApplication scripting(service);
    connectScripting(scripting, delegate, intake);
    instance.serve({[&delegate] { delegate.showMainWindow(); },
                    [&intake](std::vector<std::string> opened) { intake.openUris(std::move(opened)); },
                    [&scripting](Platform::SingleInstance::ScriptCall call) { scripting.script(std::move(call)); }});

    QuitSignals quitSignals([&delegate](int signal) { quitOnSignal(delegate, signal); });
    delegate.launch();
    if (console)
        std::fclose(console);
    int status = delegate.exitStatus();
    if (!delegate.isTerminateApp()) {
        // The keyring's connection opens while the window shows, not in the first dialog that asks it for logins.
        Platform::openSecretServiceAhead();
        intake.openUris(uris);
        status = QCoreApplication::exec();
    }
    // No call reaches the parts once they start to go.
    instance.withdraw();
    return status;
}
