#pragma once
// Nothing in Kavo draws with OpenGL, yet linking the web engine makes the application create an OpenGL context as
// it starts; on X that loads the GL driver (where it is Mesa's software renderer, with LLVM): a third of the
// start-up's CPU and some 50 MB. Chosen before the application is made, X gets no OpenGL and the web views draw
// through Qt Quick's software renderer. A choice the user made in the environment is kept, and a Qt Quick renderer
// the user chose other than the software one keeps OpenGL.

namespace SoftwareRendering {

void choose();

} // namespace SoftwareRendering
