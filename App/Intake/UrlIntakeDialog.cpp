// The new-download dialog: the notification that asks for it, and what the dialog's part answers for the intake.
#include "App/Intake/UrlIntake.h"

#include "App/Intake/NewDownloadDialog.h"
#include "Platform/NotificationCenter.h"

void UrlIntake::showNewDownloadWindow(const Platform::Notification& notification)
{
    arrive({Arrival::Route::Link, notification.userInfo});
}

void UrlIntake::showAddEditFrame(const Platform::Value& argument)
{
    _dialog->showAddEditFrame(argument);
}

void UrlIntake::showNewTaskAction()
{
    _dialog->showNewTaskAction();
}

void UrlIntake::closeNewTaskWindow()
{
    _dialog->closeNewTaskWindow();
}

void UrlIntake::showAddTaskHandler()
{
    _dialog->showAddTaskHandler();
}
