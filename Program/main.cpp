#include "Program/KavoProgram.h"

int main(int argc, char** argv)
{
    return kavoMain(argc, argv, kavoProgramWindows());
}
