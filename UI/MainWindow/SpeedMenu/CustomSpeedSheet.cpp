/*
 * Asks for a speed in a small modal dialog that starts at the stored value; the result goes back
 * to the caller and nothing is stored here.
 */
#include "UI/MainWindow/SpeedMenu/CustomSpeedSheet.h"

#include "Platform/UserDefaults.h"
#include "UI/Controls/Localized.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

int64_t CustomSpeedSheet::storedCustomSpeed(Type type)
{
    const int64_t stored = Platform::UserDefaults::standardUserDefaults().integerForKey(
        type == upload ? "CustomUploadSpeed" : "CustomDownloadSpeed");
    return stored == 0 ? defaultValue : stored;
}

CustomSpeedSheet::CustomSpeedSheet(Type type, QWidget* parent) : QDialog(parent), _value(new QSpinBox(this))
{
    setObjectName("KavoCustomSpeedView");
    auto* layout = new QVBoxLayout(this);
    auto* message = new QLabel(
        Localized::text(type == upload ? "alertChooseCustUploadSpeed" : "alertChooseCustDownloadSpeed"), this);
    message->setObjectName("message");
    layout->addWidget(message);

    auto* row = new QHBoxLayout;
    _value->setRange(minimumValue, maximumValue);
    // Clamped as 64 bits before the cast to int, so a large stored number cannot wrap: 20,000,000
    // shows as 10,000,000 and -5 as 1.
    _value->setValue(int(std::clamp<int64_t>(storedCustomSpeed(type), minimumValue, maximumValue)));
    row->addWidget(_value);
    auto* unit = new QLabel(Localized::text("kilobyte-sec"), this);
    unit->setObjectName("lblKbS");
    row->addWidget(unit);
    layout->addLayout(row);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(Localized::text("OKButton"), QDialogButtonBox::AcceptRole);
    buttons->addButton(Localized::text("CancelButton"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    _value->setFocus();
    // With the number focused and selected, typing replaces it at once.
    _value->selectAll();
}

int64_t CustomSpeedSheet::chooseCustomSpeedForType(Type type, QWidget* parent)
{
    CustomSpeedSheet sheet(type, parent);
    // 0 is free to mean cancelled because the spin box's range starts at 1.
    if (sheet.exec() != QDialog::Accepted)
        return 0;
    // Takes in text typed but not yet committed, so value() returns what the field shows.
    sheet._value->interpretText();
    return sheet._value->value();
}
