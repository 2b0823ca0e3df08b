#pragma once
// The credential side and the new-download dialog on the application, once it exists: what they tell is
// connected once, until `context` ends (the windows, which end before the intake and the application). What they
// ask was handed in when the program made them.

class AppDelegate;
class IntakeCredentials;
class KavoNewEditTask;
class QObject;
class UrlIntake;

void attachDialogs(IntakeCredentials& credentials, KavoNewEditTask& newTask, AppDelegate& app, UrlIntake& intake,
                   const QObject& context);
// The dialog's answers alone: a new download goes to the intake's door (a list as a batch), an edit or its cancel to
// the session.
void connectNewTaskAnswers(KavoNewEditTask& newTask, AppDelegate& app, UrlIntake& intake, const QObject& context);
