#include "UI/Controls/AlertPresenter.h"

#include "UI/Controls/Localized.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <vector>

namespace {

AlertPresenter* installed = nullptr;

QMessageBox::Icon iconOf(AlertRequest::Style style)
{
    switch (style) {
    case AlertRequest::Style::Informational:
        return QMessageBox::Information;
    case AlertRequest::Style::Critical:
        return QMessageBox::Critical;
    case AlertRequest::Style::Warning:
        break;
    }
    return QMessageBox::Warning;
}

// A message box for the request; `buttons` receives its buttons first to last.
QMessageBox* makeBox(QWidget* parent, const AlertRequest& request, std::vector<QAbstractButton*>& buttons)
{
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(iconOf(request.style));
    box->setText(request.messageText);
    box->setInformativeText(request.informativeText);
    box->setTextFormat(Qt::PlainText); // texts may carry outside names and paths
    // The explanation wraps at a reading width: left to itself the box folds a long explanation under a short
    // heading into a narrow column.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setMinimumWidth(informative->fontMetrics().averageCharWidth() * 48);
    const QStringList titles = request.buttons.isEmpty() ? QStringList{Localized::text("OKButton")} : request.buttons;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        // The first button answers Return, the second Escape, as AppKit alerts do.
        const auto role = i == 0 ? QMessageBox::AcceptRole : i == 1 ? QMessageBox::RejectRole : QMessageBox::ActionRole;
        buttons.push_back(box->addButton(titles.at(i), role));
    }
    box->setDefaultButton(static_cast<QPushButton*>(buttons.front()));
    if (request.showsSuppressionButton) {
        const QString title =
            request.suppressionTitle.isEmpty() ? Localized::text("DontShowAgain") : request.suppressionTitle;
        box->setCheckBox(new QCheckBox(title, box));
    }
    if (request.subject)
        QObject::connect(request.subject, &QObject::destroyed, box, [box] { box->done(QDialog::Rejected); });
    return box;
}

AlertAnswer answerOf(QMessageBox* box, const std::vector<QAbstractButton*>& buttons)
{
    AlertAnswer answer;
    for (size_t i = 0; i < buttons.size(); ++i)
        if (box->clickedButton() == buttons[i])
            answer.response = AlertAnswer::firstButton + int(i);
    // Closed without a button (Escape with a single button, its subject gone, a quit): the last button, as a cancel.
    answer.closedWithoutButton = !box->clickedButton();
    if (answer.closedWithoutButton)
        answer.response = AlertAnswer::firstButton + int(buttons.size()) - 1;
    answer.suppressed = box->checkBox() && box->checkBox()->isChecked();
    return answer;
}

} // namespace

AlertPresenter& AlertPresenter::shared()
{
    static MessageBoxAlertPresenter messageBoxes;
    return installed ? *installed : messageBoxes;
}

void AlertPresenter::setShared(AlertPresenter* presenter)
{
    installed = presenter;
}

AlertAnswer MessageBoxAlertPresenter::runModal(const AlertRequest& request)
{
    std::vector<QAbstractButton*> buttons;
    QMessageBox* box = makeBox(nullptr, request, buttons);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->exec();
    const AlertAnswer answer = answerOf(box, buttons);
    delete box;
    return answer;
}

void MessageBoxAlertPresenter::beginSheet(QWidget* window, const AlertRequest& request,
                                          std::function<void(AlertAnswer)> done)
{
    std::vector<QAbstractButton*> buttons;
    QMessageBox* box = makeBox(window, request, buttons);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, done = std::move(done)] {
        if (done)
            done(answerOf(box, buttons));
    });
    box->open();
}
