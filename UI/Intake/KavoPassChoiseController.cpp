/*
 * Asks which kind of login to add, a site password or a web login, and reports the answer only as
 * the dialog's result code. Each button leads to one handler, which compares the sender and ends
 * the dialog with the matching code. Nothing is stored here; the caller acts on the result.
 */
#include "UI/Intake/KavoPassChoiseController.h"

#include "UI/Controls/Localized.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// Made without a parent; the dialog becomes the owner once the layouts are installed on it.
QLabel* title(const char* key)
{
    auto* label = new QLabel(Localized::text(key));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel* description(const char* key)
{
    auto* label = new QLabel(Localized::text(key));
    label->setWordWrap(true);
    return label;
}

} // namespace

KavoPassChoiseController::KavoPassChoiseController(QWidget* parentWnd)
    : QDialog(parentWnd, Qt::Sheet),
      _lblHttpTitle(title("lblBasePass")),
      _lblHttpDescr(description("descBasePass")),
      _lblWebTitle(title("lblWebPass")),
      _lblWebDescr(description("descWebPass")),
      _btnAddHttpAuth(new QPushButton(Localized::text("AddButton"))),
      _btnAddWebAuth(new QPushButton(Localized::text("AddButton"))),
      _btnCancelChoice(new QPushButton(Localized::text("CancelButton")))
{
    // Blocks only the window it belongs to, not the whole application.
    setWindowModality(Qt::WindowModal);
    auto* grid = new QGridLayout;
    grid->addWidget(_lblHttpTitle, 0, 0);
    grid->addWidget(_lblHttpDescr, 1, 0);
    grid->addWidget(_btnAddHttpAuth, 1, 1, Qt::AlignTop);
    grid->addWidget(_lblWebTitle, 2, 0);
    grid->addWidget(_lblWebDescr, 3, 0);
    grid->addWidget(_btnAddWebAuth, 3, 1, Qt::AlignTop);
    grid->setColumnStretch(0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(_btnCancelChoice);
    // Constructed on the dialog itself, so this layout and the ones added to it hand their widgets
    // to the dialog.
    auto* column = new QVBoxLayout(this);
    column->addLayout(grid);
    column->addLayout(buttons);
    setMinimumWidth(420);
    for (QPushButton* button : {_btnAddHttpAuth, _btnAddWebAuth, _btnCancelChoice}) {
        // Push buttons in a QDialog are auto-default, so Enter could press one unasked; with this
        // off a choice needs a deliberate press.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, button] { btnChoiceAction(button); });
    }
}

// Any sender but the two add buttons counts as cancelled.
void KavoPassChoiseController::btnChoiceAction(QObject* sender)
{
    if (sender == _btnAddHttpAuth)
        done(sitePassword);
    else if (sender == _btnAddWebAuth)
        done(webLogin);
    else
        done(cancelled);
}
