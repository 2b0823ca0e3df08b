#pragma once
// The side of the application the intake sees: the task operations it makes tasks with, and the signals it follows.

#include <memory>

class AppDelegate;
class IntakeTasks;
struct AppEnvironment;

// Over `app` and its outside world (its stand-ins filled in), which must outlive it.
std::unique_ptr<IntakeTasks> tasksForIntake(AppDelegate& app, const AppEnvironment& environment);
