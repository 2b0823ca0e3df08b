/*
 * Creates the option controls and translates between their selections and the numbers the dialog
 * works with. Connection counts start at 1 and combo indexes at 0, so the count setter converts,
 * while the getter reads the count stored with the item. The constructor and clear() set the same
 * defaults.
 */
#include "UI/Intake/NewTaskOptionsFields.h"

#include "UI/Controls/Localized.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <algorithm>

namespace {

constexpr int threadsItems = 10;

} // namespace

NewTaskOptionsFields::NewTaskOptionsFields(QObject* parent)
    : QObject(parent),
      _referer(new QLineEdit),
      _lblReferer(new QLabel(Localized::text("lblNewTaskReferer"))),
      _descr(new QLineEdit),
      _threads(new QComboBox),
      _lstStartType(new QComboBox)
{
    // Item n - 1 shows n and carries n as its data, which getThreadCount reads back.
    for (int count = 1; count <= threadsItems; ++count)
        _threads->addItem(QString::number(count), count);
    _lstStartType->setToolTip(Localized::text("lstNewTaskStartTypeTooltip"));
    // The order of the keys is the meaning of the start type: the index is handed out as the
    // number itself.
    for (const char* key : {"menuNewTaskStartManualy", "menuNewTaskStartImmediately", "menuNewTaskStartScheduled"})
        _lstStartType->addItem(Localized::text(key));
    setStartType(1);
    setThreadsCountNumber(2);
}

std::string NewTaskOptionsFields::referrer() const
{
    return _referer->text().toStdString();
}

void NewTaskOptionsFields::setReferrer(const QString& referrer)
{
    _referer->setText(referrer);
}

std::string NewTaskOptionsFields::description() const
{
    return _descr->text().toStdString();
}

void NewTaskOptionsFields::setDescription(const QString& description)
{
    _descr->setText(description);
}

int NewTaskOptionsFields::getThreadCount() const
{
    // With nothing selected the data is invalid and the count comes out as 0.
    return _threads->currentData().toInt();
}

void NewTaskOptionsFields::setThreadsCountNumber(int count)
{
    // A count of 25 becomes min(25, 10) - 1 = 9, the item "10"; 0 gives index 1, the item "2".
    _threads->setCurrentIndex(count > 0 ? std::min(count, _threads->count()) - 1 : 1);
}

void NewTaskOptionsFields::setThreadsIndex(int index)
{
    _threads->setCurrentIndex(index);
}

int NewTaskOptionsFields::startType() const
{
    return _lstStartType->currentIndex();
}

void NewTaskOptionsFields::setStartType(int index)
{
    // Without the check, -1 or an index past the end would clear the combo's selection.
    if (index >= 0 && index < _lstStartType->count())
        _lstStartType->setCurrentIndex(index);
}

void NewTaskOptionsFields::setRunOptionsEnabled(bool enabled)
{
    _threads->setEnabled(enabled);
    _lstStartType->setEnabled(enabled);
}

void NewTaskOptionsFields::setReferrerEnabled(bool enabled)
{
    _referer->setEnabled(enabled);
    _lblReferer->setEnabled(enabled);
}

void NewTaskOptionsFields::clear()
{
    _referer->clear();
    _descr->clear();
    setStartType(1);
    setThreadsCountNumber(2);
    setRunOptionsEnabled(true);
    setReferrerEnabled(true);
}
