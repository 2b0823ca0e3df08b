#pragma once
// The credential side and the new-download dialog on the application, once it exists: what they tell is
// connected once. What they ask was handed in when the program made them.

class AppDelegate;
class IntakeCredentials;
class KavoNewEditTask;
class UrlIntake;

void attachDialogs(IntakeCredentials& credentials, KavoNewEditTask& newTask, AppDelegate& app, UrlIntake& intake);
