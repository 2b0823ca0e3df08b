#include "Program/KavoProgram.h"
#include "UI/Controls/SoftwareRendering.h"

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    // The web engine's sandbox cannot start as root; it reads this once, when it starts.
    if (geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    SoftwareRendering::choose();
    return kavoMain(argc, argv, kavoProgramWindows());
}
