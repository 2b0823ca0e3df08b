/*
 * Builds one proxy's form and moves its values between the widgets and a settings dictionary. The
 * keys given at construction select which entries are read and written, so the same class serves
 * each kind of proxy. The password takes its own path: it is loaded through the settings singleton
 * and written to the dictionary only after an edit.
 */
#include "UI/Preferences/ProxyFieldsView.h"

#include "Model/Settings/KavoSettingsSingleton.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/TextFields.h"

#include <QtGui/QValidator>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr int kHighestPort = 65535;
constexpr int kPortWidth = 80;

// Digits only, 0..65535: a port is kept whole, so nothing larger may be typed that would not fit one.
class PortValidator : public QValidator {
public:
    using QValidator::QValidator;

    // Answers Acceptable or Invalid, never Intermediate, so the line edit refuses a bad keystroke
    // at once. "65535" passes and "65536" does not. Empty text is accepted so that the field can
    // be cleared.
    State validate(QString& input, int&) const override
    {
        if (input.isEmpty())
            return Acceptable;
        // Checked before the conversion because `toInt` would also take a sign or surrounding
        // spaces, as in "+80".
        for (const QChar c : input) {
            if (c < u'0' || c > u'9')
                return Invalid;
        }
        bool ok = false;
        const int port = input.toInt(&ok);
        return ok && port <= kHighestPort ? Acceptable : Invalid;
    }
};

} // namespace

ProxyFieldsView::ProxyFieldsView(const Keys& keys, QWidget* parent) : QWidget(parent), _keys(keys)
{
    _switch = new QCheckBox(Localized::text(keys.switchTitle), this);
    _server = new QLineEdit(this);
    _port = new QLineEdit(this);
    // The field is the validator's parent, so the two are deleted together.
    _port->setValidator(new PortValidator(_port));
    _port->setMaxLength(5);
    _port->setMaximumWidth(kPortWidth);
    _user = new QLineEdit(this);
    _password = new QLineEdit(this);
    _password->setEchoMode(QLineEdit::Password);
    _passwordNotice = new QLabel(this);
    _passwordNotice->setWordWrap(true);
    _passwordNotice->hide();

    auto* form = new QFormLayout;
    form->addRow(Localized::text("prefServer"), _server);
    form->addRow(Localized::text("prefPort"), _port);
    form->addRow(Localized::text("prefUser"), _user);
    form->addRow(Localized::text("prefPassword"), _password);
    form->addRow(QString(), _passwordNotice);

    auto* column = new QVBoxLayout(this);
    column->addWidget(_switch);
    column->addLayout(form);
    // On other pages both version buttons stay null, so each use of them must first check
    // `_keys.socks`.
    if (keys.socks) {
        _socks4 = new QRadioButton(Localized::text("prefUseSOCKS4"), this);
        _socks5 = new QRadioButton(Localized::text("prefUseSOCKS5"), this);
        auto* versions = new QButtonGroup(this);
        versions->addButton(_socks4, 0);
        versions->addButton(_socks5, 1);
        auto* row = new QHBoxLayout;
        row->addWidget(_socks4);
        row->addWidget(_socks5);
        row->addStretch();
        column->addLayout(row);
    }
    column->addStretch();
}

void ProxyFieldsView::setupSettings(const Platform::Dictionary& settings)
{
    const Platform::Value& block = Platform::lookup(settings, _keys.blockKey);
    _switch->setChecked(Platform::lookup(settings, _keys.enabledKey).toInt64() != 0);
    _server->setText(QString::fromStdString(block["server"].toString()));
    // A port of zero or below is shown as an empty field rather than as a number.
    const int64_t port = block["port"].toInt64();
    _port->setText(port > 0 ? QString::number(port) : QString());
    _user->setText(QString::fromStdString(block["user"].toString()));
    // `setText` clears the line edit's modified mark. `storeSettings` relies on this to tell a
    // loaded password from one the user typed.
    _password->setText(QString::fromStdString(KavoSettingsSingleton::proxyPassword(_keys.blockKey)));
    // Type 0 selects SOCKS4 and every other number SOCKS5. Checking one button unchecks the other
    // through their group.
    if (_keys.socks)
        (block["type"].toInt64() == 0 ? _socks4 : _socks5)->setChecked(true);
}

void ProxyFieldsView::showPasswordKeeping(KavoSettingsSingleton::SecretKeeping keeping)
{
    using Keeping = KavoSettingsSingleton::SecretKeeping;
    _passwordNotice->setText(keeping == Keeping::enciphered ? Localized::text("prefProxyPasswordEnciphered")
                                                            : Localized::text("prefProxyPasswordSessionOnly"));
    // With the keyring in use the label is hidden, so the text set just before does not show.
    _passwordNotice->setVisible(keeping != Keeping::keyring);
}

void ProxyFieldsView::storeSettings(Platform::Dictionary& shared) const
{
    Platform::Dictionary block{
        {"server", _server->text().toStdString()},
        {"port", int64_t(integerValueOf(_port->text()))},
        {"user", _user->text().toStdString()},
    };
    if (_password->isModified())
        block.emplace("password", _password->text().toStdString());
    if (_keys.socks)
        block.emplace("type", _socks4->isChecked() ? 0 : 1);
    shared.insert_or_assign(_keys.enabledKey, _switch->isChecked());
    // Replaces a block already in `shared` as a whole instead of merging into it, so a password
    // left out above is absent from the stored block too.
    shared.insert_or_assign(_keys.blockKey, std::move(block));
}
