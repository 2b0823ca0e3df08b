// The new-download dialog: the one address that asks for it, and what the dialog's part answers for the intake.
#include "App/Intake/UrlIntake.h"

#include "App/Intake/NewDownloadDialog.h"

void UrlIntake::showNewDownloadWindow(const Platform::Dictionary& params)
{
    arrive({Arrival::Route::Link, params});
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
