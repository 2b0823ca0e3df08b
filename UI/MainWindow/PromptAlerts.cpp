/*
 * Turns the controller's prompt requests into something on screen along two paths. A question goes
 * through toAlertRequest to the shared presenter, and `ask` returns only once that has an answer.
 * A sheet builds its own message box, returns at once and hands the pressed button's code to a
 * callback. Both take the message from messageOf, while style and buttons are mapped for each path
 * on its own.
 */
#include "UI/MainWindow/PromptAlerts.h"

#include "App/Log/LoggingPrompt.h"
#include "UI/Controls/Localized.h"

#include <QtCore/QPointer>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace {

AlertRequest::Style alertStyle(PromptStyle style)
{
    switch (style) {
    case PromptStyle::Informational:
        return AlertRequest::Style::Informational;
    case PromptStyle::Critical:
        return AlertRequest::Style::Critical;
    case PromptStyle::Warning:
        break;
    }
    return AlertRequest::Style::Warning;
}

// A ready text wins over the key; only the key is looked up in the localized strings.
QString messageOf(const PromptRequest& request)
{
    return request.messageText ? QString::fromStdString(*request.messageText)
                               : Localized::text(QString::fromStdString(request.messageKey));
}

QMessageBox::Icon boxIcon(PromptStyle style)
{
    switch (style) {
    case PromptStyle::Informational:
        return QMessageBox::Information;
    case PromptStyle::Critical:
        return QMessageBox::Critical;
    case PromptStyle::Warning:
        break;
    }
    return QMessageBox::Warning;
}

// A message box shown while the sheet lives; its button ends it.
class MessageBoxSheet : public AlertSheetSide::AlertSheet {
public:
    MessageBoxSheet(QWidget* window, const PromptRequest& request, std::function<void(int code)> ended)
        : _box(new QMessageBox(window))
    {
        // The box deletes itself when closed, which can be before the sheet is dropped; the
        // QPointer then turns null, and the other methods test it first.
        _box->setAttribute(Qt::WA_DeleteOnClose);
        _box->setIcon(boxIcon(request.style));
        _box->setText(messageOf(request));
        _box->setInformativeText(QString::fromStdString(request.informativeText));
        const std::vector<std::string> keys =
            request.buttonKeys.empty() ? std::vector<std::string>{"OK"} : request.buttonKeys;
        for (size_t i = 0; i < keys.size(); ++i) {
            QPushButton* button =
                _box->addButton(Localized::text(QString::fromStdString(keys[i])), QMessageBox::ActionRole);
            // Codes follow the order of the keys: the first button ends with firstButton, the
            // second with firstButton + 1.
            const int code = PromptAnswer::firstButton + int(i);
            QObject::connect(button, &QPushButton::clicked, _box, [ended, code] { ended(code); });
        }
        if (window)
            _box->setWindowModality(Qt::WindowModal);
        _box->show();
    }
    ~MessageBoxSheet() override
    {
        // A box with no escape button refuses to close: it is taken down instead.
        if (_box) {
            // deleteLater instead of delete, because the sheet may be dropped from inside `ended`,
            // while the box is still delivering its button's click.
            _box->hide();
            _box->deleteLater();
        }
    }
    void setMessageText(const std::string& text) override
    {
        if (_box)
            _box->setText(QString::fromStdString(text));
    }

private:
    QPointer<QMessageBox> _box;
};

} // namespace

PromptAnswer PresenterPrompt::ask(const PromptRequest& request)
{
    // Noted before the question shows: a request that never had a subject also has a null one
    // afterwards and must not count as withdrawn.
    const bool withdrawable = !request.subject.isNull();
    const AlertAnswer answer = AlertPresenter::shared().runModal(PromptAlerts::toAlertRequest(request));
    // Withdrawn (its subject gone) or closed by a quit: nobody answered it.
    if (answer.closedWithoutButton || (withdrawable && request.subject.isNull()))
        return LoggingPrompt::cancellingAnswer(request);
    return {answer.response, answer.suppressed};
}

namespace PromptAlerts {

AlertRequest toAlertRequest(const PromptRequest& request)
{
    AlertRequest alert;
    alert.style = alertStyle(request.style);
    alert.messageText = messageOf(request);
    alert.informativeText = QString::fromStdString(request.informativeText);
    // With no keys the list stays empty; the "OK" fallback belongs to the message box path.
    for (const std::string& key : request.buttonKeys)
        alert.buttons << Localized::text(QString::fromStdString(key));
    if (request.checkBoxKey) {
        alert.showsSuppressionButton = true;
        alert.suppressionTitle = Localized::text(QString::fromStdString(*request.checkBoxKey));
    }
    alert.subject = request.subject;
    return alert;
}

} // namespace PromptAlerts

PresenterAlertSheets::PresenterAlertSheets(QWidget& mainWindow) : _mainWindow(mainWindow) {}

std::unique_ptr<AlertSheetSide::AlertSheet> PresenterAlertSheets::beginSheet(const PromptRequest& request,
                                                                             std::function<void(int code)> ended)
{
    return std::make_unique<MessageBoxSheet>(&_mainWindow, request, std::move(ended));
}
