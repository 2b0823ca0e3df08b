#include "App/KavoMain.h"

#include "App/AppDelegate.h"
#include "App/FacadeEngineOps.h"
#include "Platform/LibsecretStore.h"

#include <QCoreApplication>

#include <csignal>

int kavoMain(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication application(argc, argv);
    AppEnvironment environment;
    environment.engine = std::make_shared<FacadeEngineOps>();
    environment.keyring = std::make_shared<Platform::LibsecretStore>();
    for (int i = 1; i < argc; ++i)
        environment.arguments.emplace_back(argv[i]);
    AppDelegate delegate(std::move(environment));
    if (!delegate.launch())
        return 2;
    return QCoreApplication::exec();
}
