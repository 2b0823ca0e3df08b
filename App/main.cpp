/*
 * Passes the process arguments to kavoMain and returns its exit status.
 */
#include "App/KavoMain.h"

int main(int argc, char** argv)
{
    return kavoMain(argc, argv);
}
