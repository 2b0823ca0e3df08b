#include "UI/Controls/SoftwareRendering.h"

#include <cstdlib>

void SoftwareRendering::choose()
{
    setenv("QT_XCB_GL_INTEGRATION", "none", 0);
    // Without OpenGL a web view's Qt Quick widget finds no renderer and ends the program.
    setenv("QT_QUICK_BACKEND", "software", 0);
}
