#pragma once
// The intake over the application's parts, and what it hears from them: the end of launch, the dialog freed by an
// edit or a finished download, a companion's ask for the new-download dialog, the quit, and what scripts hand over.

#include "App/Intake/IntakeParts.h"

class AppDelegate;
class KavoApplication;
class TaskStore;
class UrlIntake;

// Over `store`'s managers and `app`'s parts, which must outlive the intake.
IntakeParts intakePartsOf(TaskStore& store, AppDelegate& app);
// Until `intake` goes.
void connectIntake(AppDelegate& app, UrlIntake& intake);
// The scripting side's links go to the intake's door, its ask to run the scheduled tasks to the scheduler; until
// `intake` goes.
void connectScripting(KavoApplication& scripting, AppDelegate& app, UrlIntake& intake);
