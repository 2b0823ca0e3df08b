#include "UI/Controls/SoftwareRendering.h"

#include <cstdlib>
#include <string_view>

void SoftwareRendering::choose()
{
    // A renderer the user chose for Qt Quick may need OpenGL: X keeps it then.
    const char* quick = std::getenv("QT_QUICK_BACKEND");
    if (quick && std::string_view(quick) != "software")
        return;
    // Without OpenGL a web view's Qt Quick widget finds no renderer and ends the program.
    setenv("QT_QUICK_BACKEND", "software", 0);
    setenv("QT_XCB_GL_INTEGRATION", "none", 0);
}
