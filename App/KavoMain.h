#pragma once
// The program Kavo: the log file, the controller on the real engine, the quit signals and the main loop.

// The process's exit status: 0, or non-zero when another Kavo holds the folders or quitting lost changes.
int kavoMain(int argc, char** argv);
