/*
 * Builds one condition row of the rule editor and converts between its controls and a row
 * dictionary. A stored row goes through changeControl, which picks the field, then the compare
 * type, then fills in the value, because each step builds the controls the next one needs. User
 * changes take the same setTypeX and setCompareTypeX steps and end in onEditAction, which tells
 * the editor unless _isSettingControl is set. The value controls sit in _valueControls, and
 * _valueControlType says how getValue and setValue must cast them. Once _storedRow is set,
 * currentOption gives null and controls returns the stored dictionary.
 */
#include "UI/Preferences/RVPredicateEditorItem.h"

#include "Model/Tags/PredicateBuilder.h"
#include "Model/Tags/RuleBounds.h"
#include "Platform/LocalizedStrings.h"
#include "UI/Controls/RVTokenField.h"
#include "UI/Controls/TextFields.h"
#include "UI/Preferences/RVPredicateEditor.h"
#include "UI/Preferences/RuleRowParts.h"
#include "UI/Preferences/StoredRows.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <limits>

using Platform::Array;
using Platform::Dictionary;
using Platform::lookup;
using Platform::Value;
using namespace RuleRowParts;

namespace {

constexpr int kTextFieldWidth = 250;
constexpr int kNumberFieldWidth = 64;
// The unit pop-up starts after the 64 px number field and a 5 px gap.
constexpr int kUnitOffset = 69;
constexpr int kSubValueGap = 5;

QStringList qtList(const std::vector<std::string>& texts)
{
    QStringList list;
    for (const std::string& text : texts)
        list << QString::fromStdString(text);
    return list;
}

QStringList textsOf(const Value& list)
{
    QStringList texts;
    for (const Value& element : list.toArray())
        texts << QString::fromStdString(element.toString());
    return texts;
}

QString localizedTitle(const std::string& key)
{
    return QString::fromStdString(Platform::localizedStringForKey(key, {}, "Localizable_predicate_editor"));
}

// The -1 for a missing element can go straight to setCurrentIndex, where it leaves the pop-up
// without a selection.
template <class List> int indexIn(const List& list, const typename List::value_type& element)
{
    const auto found = std::find(list.begin(), list.end(), element);
    return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

// What a number field reads as a whole number: its leading integer, held to 32 bits; 0 without one.
int32_t wholeNumberOf(const QString& text)
{
    // Clamping comes before the cast, which would otherwise wrap: 3000000000 becomes 2147483647,
    // not a negative number.
    return static_cast<int32_t>(std::clamp<qint64>(integerValueOf(text), std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
}

// Its leading decimal number; 0 without one.
double fractionalNumberOf(const QString& text)
{
    // Text after the number is ignored: "1.5e3 x" gives 1500, "-.5" gives -0.5, and "1,5" gives 1
    // because only a dot is taken as the decimal sign.
    static const QRegularExpression leading(QStringLiteral(R"(^\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)"));
    const QRegularExpressionMatch match = leading.match(text);
    return match.hasMatch() ? QLocale::c().toDouble(match.captured(0).trimmed()) : 0.0;
}

// Platform::Date counts milliseconds since the epoch; the result is in the local time zone, so the
// day shown is the user's own. dateOf is the way back.
QDateTime localTime(Platform::Date date)
{
    return QDateTime::fromMSecsSinceEpoch(date.time_since_epoch().count());
}

Platform::Date dateOf(const QDateTime& time)
{
    return Platform::Date(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

} // namespace

RVPredicateEditorItem* RVPredicateEditorItem::createItem(const QRect& frame, RVPredicateEditor* editor,
                                                         const Value& row)
{
    return new RVPredicateEditorItem(frame, editor, row);
}

RVPredicateEditorItem::RVPredicateEditorItem(const QRect& frame, RVPredicateEditor* editor, const Value& row)
    : QWidget(editor), _target(editor)
{
    setGeometry(frame);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    _separator = createSeparator(this, frame.width());

    QStringList names;
    for (const Value& option : optionsArray())
        names << QString::fromStdString(option["name"].toString());
    _typeWidth = bestSizeForPopUpWithTitles(names).width();
    _type = createPopUpButtonWithFrame(this, fromBottom(10, 2, _typeWidth, popUpHeight), names);
    connect(_type, &QComboBox::activated, this, &RVPredicateEditorItem::setTypeAction);

    _addRules = createImageButton(this, QStringLiteral("NSAddNew3"), fromBottom(frame.width() - 30, 2, 20, 19));
    // With the row as context object, the connection ends when the row is destroyed.
    connect(_addRules, &QToolButton::clicked, this, [this] { _target->addAction(); });
    _removeRules = createImageButton(this, QStringLiteral("NSRemoveNew3"), fromBottom(frame.width() - 55, 2, 20, 19));
    connect(_removeRules, &QToolButton::clicked, this, &RVPredicateEditorItem::removeAction);

    // This runs after the buttons exist, since showStoredRow disables the add button.
    if (!row["compare_object"].isAbsent()) {
        changeControl(row);
    } else {
        // A new row: the first field with its controls. The editor tells of the new row once it holds it.
        _isSettingControl = true;
        _type->setCurrentIndex(0);
        setTypeX();
        _isSettingControl = false;
    }
    // Shown last: the resize event that comes with showing moves the separator and both buttons,
    // so they must have been created by then.
    show();
}

const Array& RVPredicateEditorItem::optionsArray() const
{
    return _target->predicateOptions();
}

// The compare pop-up lists its titles in the order of these keys, so its index is an index into
// the returned list. setCompareTypeX also reads meaning into the positions of the date list, so
// reordering that one changes which controls appear.
const std::vector<std::string>* RVPredicateEditorItem::compareTypesByItemType(const std::string& type)
{
    if (type == "string")
        return &PredicateBuilder::stringCompareTypes();
    if (type == "number")
        return &PredicateBuilder::numberCompareTypes();
    if (type == "date")
        return &PredicateBuilder::dateCompareTypes();
    if (type == "enum")
        return &PredicateBuilder::enumCompareTypes();
    if (type == "token")
        return &PredicateBuilder::tokenCompareTypes();
    return nullptr;
}

const std::vector<std::string>& RVPredicateEditorItem::sizeTypeArray()
{
    // These are the keys written to the row; the pop-up shows their localized titles in the same
    // order, so an index serves for both.
    static const std::vector<std::string> units{"KB", "MB", "GB"};
    return units;
}

const std::vector<std::string>& RVPredicateEditorItem::dateLastArray()
{
    static const std::vector<std::string> units{"day", "week", "month", "year"};
    return units;
}

// Null for a stored row shown as text, and when no field is selected. The first case matters
// because showStoredRow leaves a single entry at index 0, which would otherwise be taken for the
// first option. The pointer leads into the editor's own option list, so it is used at once and not
// kept.
const Dictionary* RVPredicateEditorItem::currentOption() const
{
    const Array& options = optionsArray();
    const int index = _type->currentIndex();
    if (_storedRow || index < 0 || index >= static_cast<int>(options.size()))
        return nullptr;
    return options[index].asDictionary();
}

void RVPredicateEditorItem::setTypeAction()
{
    setTypeX();
    onEditAction();
}

void RVPredicateEditorItem::setCompareTypeAction()
{
    setCompareTypeX();
    update();
    onEditAction();
}

void RVPredicateEditorItem::removeAction()
{
    _target->removeItem(this);
}

void RVPredicateEditorItem::onEditAction()
{
    // Filling in a row can emit change signals, for example dateChanged from the picker; the flag
    // keeps those from reaching the editor as user edits.
    if (!_isSettingControl)
        _target->onEditAction();
}

// Runs when the user picks another entry in the first of two enum pop-ups. The second pop-up
// belongs to the old entry, so it is replaced by one with the new entry's sub-values, which starts
// at "All"; the editor is told only after that.
void RVPredicateEditorItem::onEditDoubleEnum()
{
    if (_valueControlType != EnumAndSubValuePopUps || _valueControls.size() != 2)
        return;
    QWidget* old = _valueControls.back();
    _valueControls.pop_back();
    old->hide();
    old->deleteLater();
    addSecondEnumWithTitles(subValuesAt(static_cast<QComboBox*>(_valueControls.front())->currentIndex()));
    onEditAction();
}

void RVPredicateEditorItem::changeControl(const Value& row)
{
    if (row["compare_object"].isAbsent())
        return;
    if (!StoredRows::fitsControls(row, optionsArray())) {
        showStoredRow(row);
        return;
    }
    // setCurrentIndex does not emit activated, so the steps a user's choice would trigger are
    // called by hand below.
    _isSettingControl = true;
    const Array& options = optionsArray();
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i]["compare_object"] == row["compare_object"]) {
            _type->setCurrentIndex(static_cast<int>(i));
            break;
        }
    // Builds the controls for the first compare type. The second step below swaps them if the
    // stored one needs others: a date row with compare type 2 first gets a number and unit, then a
    // date picker.
    setTypeX();
    // The pointers are used without a test: a row that passed fitsControls is taken to have a
    // known field and compare type.
    const std::vector<std::string>* compareTypes = compareTypesByItemType(lookup(*currentOption(), "type").toString());
    _compareType->setCurrentIndex(indexIn(*compareTypes, row["compareType"].toString()));
    setCompareTypeX();
    // The value comes last because setValue writes into whatever controls are there, and a later
    // rebuild would drop it.
    if (!row["value"].isAbsent())
        setValue(row["value"]);
    _isSettingControl = false;
}

// The field and compare type as they stand, the value as text, nothing to change but removing the row.
void RVPredicateEditorItem::showStoredRow(const Value& row)
{
    // Set before anything else, so that from here on the row is read back from this copy and the
    // setters that start from currentOption do nothing.
    _storedRow = row;
    const std::string key = row["compare_object"].toString();
    // A field that is not among the options is shown by its raw key.
    const Dictionary* option = PredicateBuilder::optionsItemWithName(key, optionsArray());
    const QString field = QString::fromStdString(option ? lookup(*option, "name").toString() : key);
    _type->clear();
    _type->addItem(field);
    _typeWidth = bestSizeForPopUpWithTitles({field}).width();
    _type->setGeometry(fromBottom(10, 2, _typeWidth, popUpHeight));
    _type->setEnabled(false);

    const QString compare = localizedTitle(row["compareType"].toString());
    _compareWidth = bestSizeForPopUpWithTitles({compare}).width();
    _compareType =
        createPopUpButtonWithFrame(this, fromBottom(_typeWidth + 20, 2, _compareWidth, popUpHeight), {compare});
    _compareType->setEnabled(false);
    addCompareControl(_compareType);
    if (!row["value"].isAbsent()) {
        auto* value = new QLineEdit(StoredRows::describeValue(row["value"]), this);
        value->setFont(smallFont(value->font()));
        value->setGeometry(fromBottom(valueControlPoint().x(), 2, textFieldWidth(), 19));
        value->setReadOnly(true);
        value->setEnabled(false);
        value->show();
        addValueControl(value);
    }
    _addRules->setEnabled(false);
}

// Fits the row to the selected field. _currentCompareControl holds the kind the controls were
// built for: the subtype, or the type if there is no subtype.
void RVPredicateEditorItem::setTypeX()
{
    const Dictionary* option = currentOption();
    if (!option)
        return;
    const std::string type = lookup(*option, "type").toString();
    const std::string subtype = lookup(*option, "subtype").toString();
    // With "size" kept, another size field leaves the controls alone, while a plain number field
    // rebuilds them as its empty subtype differs. With "number" kept, a plain number field leaves
    // them alone and a size field rebuilds them as it has a subtype.
    bool rebuild = _currentCompareControl.empty() ||
                   (type == _currentCompareControl ? !subtype.empty() : subtype != _currentCompareControl);
    // Two enum fields have different entries, so their pop-ups cannot be carried over.
    if (type == "enum") {
        rebuild = true;
        _valueControlType = NoControlsYet;
    }
    if (!rebuild) {
        // Between two fields of one kind the compare type and the value stay.
        if (!_isSettingControl)
            update();
        return;
    }
    // This also resets _valueControlType; otherwise setCompareTypeX could take the new field's
    // controls for already built and return early.
    removeOtherControls();
    // An unknown type gives null here, which leads to an empty compare pop-up and no value
    // controls.
    const std::vector<std::string>* keys = compareTypesByItemType(type);
    const std::vector<std::string> none;
    const QStringList compareKeys = qtList(keys ? *keys : none);
    // The width must be set before setCompareTypeX runs, because valueControlPoint places the
    // value controls by it.
    _compareWidth = bestSizeForPopUpWithTitles(compareKeys).width();
    _compareType = createPopUpButtonWithFrame(this, fromBottom(_typeWidth + 20, 2, _compareWidth, popUpHeight),
                                              qtList(PredicateBuilder::localizedStringsArray(keys ? *keys : none)));
    connect(_compareType, &QComboBox::activated, this, &RVPredicateEditorItem::setCompareTypeAction);
    addCompareControl(_compareType);
    // The caller tells the editor once the whole row is built.
    setCompareTypeX();
    if (!_isSettingControl)
        update();
    _currentCompareControl = subtype.empty() ? type : subtype;
}

// Works out which value controls the field and compare type need, and swaps them only if that kind
// differs from the present one.
void RVPredicateEditorItem::setCompareTypeX()
{
    const Dictionary* option = currentOption();
    if (!option || !_compareType)
        return;
    const int i = _compareType->currentIndex();
    const std::string type = lookup(*option, "type").toString();
    const std::string subtype = lookup(*option, "subtype").toString();
    // For a date the position in the compare list decides: 0 takes a number with a unit, 1 to 3
    // take a date picker, and 4 and up take no control.
    int code = NoControlsYet;
    if (type == "string")
        code = TextField;
    else if (type == "enum")
        code = subtype == "doubleEnum" ? EnumAndSubValuePopUps : EnumPopUp;
    else if (type == "date")
        code = i >= 4 ? RelativeDate : i >= 1 ? DatePicker : DateLastControls;
    else if (type == "number")
        code = subtype == "size" ? SizeControls : subtype == "float" ? FloatNumberField : WholeNumberField;
    else if (type == "token")
        code = TokenField;
    // Staying within one kind keeps what the user entered: going from date compare type 1 to 3
    // leaves the picker and its day as they are.
    if (code == _valueControlType || code == NoControlsYet)
        return;
    removeValueControls();
    // The titles come from "enumLoc" if that is a list, else from the keys themselves. getValue
    // uses the pop-up's index on "enum", so both lists must run in the same order.
    const QStringList titles = textsOf(lookup(*option, lookup(*option, "enumLoc").isArray() ? "enumLoc" : "enum"));
    switch (code) {
    case TextField:
        addValueTextField();
        break;
    case EnumPopUp:
        addValueEnumControlWithTitles(titles);
        break;
    case EnumAndSubValuePopUps:
        // A newly filled pop-up stands at its first entry, hence the sub-values of entry 0.
        addValueEnumControlWithTitlesWithSubTitles(titles, subValuesAt(0));
        break;
    case DateLastControls:
        addValueDateLastControls();
        break;
    case DatePicker:
        addValueDateField();
        break;
    case SizeControls:
        addValueSizeControls();
        break;
    case WholeNumberField:
    case FloatNumberField:
        addValueFieldWhithStepper();
        break;
    case TokenField:
        addValueTokenField();
        break;
    // RelativeDate ends here: it has no controls, so getValue gives an absent value and the row is
    // written without one.
    default:
        break;
    }
    // Set only now, because removeValueControls above has reset it.
    _valueControlType = code;
}

void RVPredicateEditorItem::addCompareControl(QWidget* control)
{
    _compareControls.push_back(control);
}

void RVPredicateEditorItem::addValueControl(QWidget* control)
{
    _valueControls.push_back(control);
}

void RVPredicateEditorItem::removeCompareControls()
{
    // deleteLater waits for the event loop, so each control is hidden first; otherwise it would
    // stay visible under its replacement until then.
    for (QWidget* control : _compareControls) {
        control->hide();
        control->deleteLater();
    }
    _compareControls.clear();
    _compareType = nullptr;
}

void RVPredicateEditorItem::removeValueControls()
{
    for (QWidget* control : _valueControls) {
        control->hide();
        control->deleteLater();
    }
    _valueControls.clear();
    _valueControlType = NoControlsYet; // so that the next compare type builds its controls again
}

void RVPredicateEditorItem::removeOtherControls()
{
    removeCompareControls();
    removeValueControls();
}

QPoint RVPredicateEditorItem::valueControlPoint() const
{
    // The field pop-up starts at 10 and each following part comes 10 px after the last. With
    // widths 100 and 80 the pop-ups cover 10 to 110 and 120 to 200, and the value starts at 210.
    return QPoint(static_cast<int>(_typeWidth + _compareWidth + 30), 2);
}

int RVPredicateEditorItem::textFieldWidth() const
{
    const int x = valueControlPoint().x();
    // In a narrow row the field ends 70 px before the right edge, 15 px short of the remove
    // button. With x at 210, a 500 px row gives 220; from 530 px on the width is 250, and both
    // branches agree at that point.
    return width() < x + 320 ? width() - x - 70 : kTextFieldWidth;
}

// Empty for an index of -1, for one past the end and for a field without "enum_objects", so
// callers can pass a pop-up's index unchecked.
Array RVPredicateEditorItem::subValuesAt(int enumIndex) const
{
    const Dictionary* option = currentOption();
    const Array objects = option ? lookup(*option, "enum_objects").toArray() : Array{};
    if (enumIndex < 0 || enumIndex >= static_cast<int>(objects.size()))
        return {};
    return objects[enumIndex].toArray();
}

void RVPredicateEditorItem::addValueTextField()
{
    auto* field = new QLineEdit(this);
    field->setFont(smallFont(field->font()));
    // A stored rule with a longer text is refused before it is shown, so no stored text is cut.
    field->setMaxLength(RuleBounds::longestText);
    field->setGeometry(fromBottom(valueControlPoint().x(), 2, textFieldWidth(), 19));
    // Text is reported on Return, not on every keystroke as in the number fields.
    connect(field, &QLineEdit::returnPressed, this, &RVPredicateEditorItem::onEditAction);
    field->show();
    addValueControl(field);
}

void RVPredicateEditorItem::addValueTokenField()
{
    auto* field = new RVTokenField(this);
    field->setFont(smallFont(field->font()));
    field->setMaxLength(RuleBounds::longestText);
    field->setGeometry(fromBottom(valueControlPoint().x(), 2, textFieldWidth(), 19));
    connect(field, &QLineEdit::returnPressed, this, &RVPredicateEditorItem::onEditAction);
    field->show();
    addValueControl(field);
}

void RVPredicateEditorItem::addValueDateField()
{
    auto* picker = new QDateEdit(this);
    picker->setFont(smallFont(picker->font()));
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    picker->setGeometry(fromBottom(valueControlPoint().x(), 1, 120, 22));
    // getValue reads _pickerDate whenever a picker is shown, so it is filled together with the
    // picker. The signal is connected only after the first setDate, so the starting day does not
    // count as an edit.
    _pickerDate = StringFormSize::currentDate();
    picker->setDate(localTime(*_pickerDate).date());
    connect(picker, &QDateEdit::dateChanged, this, &RVPredicateEditorItem::onEditAction);
    picker->show();
    addValueControl(picker);
}

// Whole or fractional: the value reads it as its kind asks.
void RVPredicateEditorItem::addValueFieldWhithStepper()
{
    auto* field = new QLineEdit(this);
    field->setFont(smallFont(field->font()));
    field->setGeometry(fromBottom(valueControlPoint().x(), 2, kNumberFieldWidth, 19));
    // textEdited is emitted for typing but not for setText, so filling in a stored number does not
    // report an edit.
    connect(field, &QLineEdit::textEdited, this, &RVPredicateEditorItem::onEditAction);
    field->show();
    addValueControl(field);
}

void RVPredicateEditorItem::addValueSizeControls()
{
    addValueFieldWhithDimension(sizeTypeArray());
}

void RVPredicateEditorItem::addValueDateLastControls()
{
    addValueFieldWhithDimension(dateLastArray());
}

void RVPredicateEditorItem::addValueFieldWhithDimension(const std::vector<std::string>& units)
{
    // The number field goes in first and the unit last; getValue and setValue fetch them as front
    // and back of _valueControls.
    addValueFieldWhithStepper();
    const int width = bestSizeForPopUpWithTitles(qtList(units)).width();
    QComboBox* unit =
        createPopUpButtonWithFrame(this, fromBottom(valueControlPoint().x() + kUnitOffset, 2, width, popUpHeight),
                                   qtList(PredicateBuilder::localizedStringsArray(units)));
    connect(unit, &QComboBox::activated, this, &RVPredicateEditorItem::onEditAction);
    addValueControl(unit);
}

void RVPredicateEditorItem::addValueEnumControlWithTitles(const QStringList& titles)
{
    QComboBox* popUp = createPopUpButtonWithFrame(
        this, fromBottom(valueControlPoint().x(), 2, bestSizeForPopUpWithTitles(titles).width(), popUpHeight), titles);
    connect(popUp, &QComboBox::activated, this, &RVPredicateEditorItem::onEditAction);
    addValueControl(popUp);
}

void RVPredicateEditorItem::addValueEnumControlWithTitlesWithSubTitles(const QStringList& titles,
                                                                       const Array& subTitles)
{
    QComboBox* popUp = createPopUpButtonWithFrame(
        this, fromBottom(valueControlPoint().x(), 2, bestSizeForPopUpWithTitles(titles).width(), popUpHeight), titles);
    connect(popUp, &QComboBox::activated, this, &RVPredicateEditorItem::onEditDoubleEnum);
    // Must be in _valueControls before the next call, which places the second pop-up beside the
    // front control.
    addValueControl(popUp);
    addSecondEnumWithTitles(subTitles);
}

void RVPredicateEditorItem::addSecondEnumWithTitles(const Array& subTitles)
{
    const QWidget* enumPopUp = _valueControls.front();
    // "All" takes index 0 and the separator index 1, so sub-value n stands at n + 2. getValue and
    // setValue rely on this shift.
    const QStringList titles = QStringList{localizedTitle("All"), QStringLiteral("---")} + textsOf(subTitles);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1 before the gap.
    QComboBox* popUp = createPopUpButtonWithFrame(this,
                                                  fromBottom(enumPopUp->geometry().right() + 1 + kSubValueGap, 2,
                                                             bestSizeForPopUpWithTitles(titles).width(), popUpHeight),
                                                  titles);
    // Without sub-values the pop-up is hidden but still kept in _valueControls, so there are two
    // controls for every entry and a later choice can replace the second.
    popUp->setVisible(!subTitles.empty());
    connect(popUp, &QComboBox::activated, this, &RVPredicateEditorItem::onEditAction);
    addValueControl(popUp);
}

// Reads the value in the form setValue takes. It is absent for a row shown as text, for a compare
// type without controls and for an enum pop-up with nothing selected.
Value RVPredicateEditorItem::getValue() const
{
    const Dictionary* option = currentOption();
    if (!option || _valueControls.empty())
        return {};
    QWidget* first = _valueControls.front();
    switch (_valueControlType) {
    case TextField:
        return static_cast<QLineEdit*>(first)->text().toStdString();
    case TokenField: {
        Array tokens;
        for (const QString& token : static_cast<RVTokenField*>(first)->value())
            tokens.emplace_back(token.toStdString());
        return tokens;
    }
    case EnumPopUp:
    case EnumAndSubValuePopUps: {
        const int index = static_cast<QComboBox*>(first)->currentIndex();
        const Array keys = lookup(*option, "enum").toArray();
        if (index < 0 || index >= static_cast<int>(keys.size()))
            return {};
        if (_valueControlType == EnumAndSubValuePopUps && _valueControls.size() == 2) {
            // Index 3 gives sub-value 1 and a dictionary with both keys. "All" gives -2, which
            // fails the range test, so the plain enum key is returned.
            const int sub = static_cast<QComboBox*>(_valueControls.back())->currentIndex() - 2; // after All and ---
            const Array subValues = subValuesAt(index);
            if (sub >= 0 && sub < static_cast<int>(subValues.size()))
                return Dictionary{{"enum", keys[index]}, {"doubleEnum", subValues[sub]}};
        }
        return keys[index];
    }
    case DateLastControls:
    case SizeControls: {
        const std::vector<std::string>& units = _valueControlType == SizeControls ? sizeTypeArray() : dateLastArray();
        const int unit = static_cast<QComboBox*>(_valueControls.back())->currentIndex();
        // The clamp turns an unselected unit, -1, into the first one.
        return Dictionary{{"number", wholeNumberOf(static_cast<QLineEdit*>(first)->text())},
                          {"demension", units.at(std::clamp(unit, 0, static_cast<int>(units.size()) - 1))}};
    }
    case DatePicker: {
        const QDate day = static_cast<QDateEdit*>(first)->date();
        // The picker shows only the day, so the time comes from the kept date. With 5 March 14:30
        // kept, an unchanged day returns that very date, and choosing 7 March gives 7 March 14:30.
        const QDateTime kept = localTime(*_pickerDate);
        if (day == kept.date())
            return *_pickerDate;
        return dateOf(QDateTime(day, kept.time()));
    }
    case WholeNumberField:
        return wholeNumberOf(static_cast<QLineEdit*>(first)->text());
    case FloatNumberField:
        return fractionalNumberOf(static_cast<QLineEdit*>(first)->text());
    default:
        return {};
    }
}

void RVPredicateEditorItem::setValue(const Value& value)
{
    const Dictionary* option = currentOption();
    if (!option || _valueControls.empty())
        return;
    QWidget* first = _valueControls.front();
    switch (_valueControlType) {
    case TextField:
        static_cast<QLineEdit*>(first)->setText(QString::fromStdString(value.toString()));
        break;
    case TokenField:
        static_cast<RVTokenField*>(first)->setValue(textsOf(value));
        break;
    case EnumPopUp:
    case EnumAndSubValuePopUps: {
        // A dictionary holds the entry and its sub-value; a plain key means the entry with "All".
        const Value& key = value.isDictionary() ? value["enum"] : value;
        const int index = indexIn(lookup(*option, "enum").toArray(), key);
        static_cast<QComboBox*>(first)->setCurrentIndex(index);
        if (_valueControlType != EnumAndSubValuePopUps)
            break;
        QWidget* old = _valueControls.back();
        _valueControls.pop_back();
        old->hide();
        old->deleteLater();
        const Array subValues = subValuesAt(index);
        // The new second pop-up stands at "All", which is already right for a plain key; only a
        // dictionary selects further.
        addSecondEnumWithTitles(subValues);
        if (value.isDictionary())
            static_cast<QComboBox*>(_valueControls.back())
                ->setCurrentIndex(indexIn(subValues, value["doubleEnum"]) + 2);
        break;
    }
    case DateLastControls:
    case SizeControls: {
        const std::vector<std::string>& units = _valueControlType == SizeControls ? sizeTypeArray() : dateLastArray();
        static_cast<QLineEdit*>(first)->setText(QString::number(value["number"].toInt64()));
        static_cast<QComboBox*>(_valueControls.back())->setCurrentIndex(indexIn(units, value["demension"].toString()));
        break;
    }
    case DatePicker:
        // Stored before setDate, which emits dateChanged: a getValue called from there would
        // otherwise join the new day to the previous time.
        _pickerDate = value.toDate();
        static_cast<QDateEdit*>(first)->setDate(localTime(*_pickerDate).date());
        break;
    case WholeNumberField:
        static_cast<QLineEdit*>(first)->setText(QString::number(value.toInt64()));
        break;
    case FloatNumberField:
        // The shortest text that reads back as the same double, so 0.1 shows as "0.1". It has a
        // decimal dot and perhaps an exponent, both of which fractionalNumberOf accepts.
        static_cast<QLineEdit*>(first)->setText(QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest));
        break;
    default:
        break;
    }
}

Value RVPredicateEditorItem::controls() const
{
    if (_storedRow)
        return *_storedRow;
    const Dictionary* option = currentOption();
    if (!option)
        return Dictionary{};
    Dictionary row{{"compare_object", lookup(*option, "compare_object")}};
    const std::vector<std::string>* compareTypes = compareTypesByItemType(lookup(*option, "type").toString());
    // A key with nothing to hold is left out rather than written empty: no selected compare type
    // means no "compareType", and an absent value means no "value".
    const int index = _compareType ? _compareType->currentIndex() : -1;
    if (compareTypes && index >= 0 && index < static_cast<int>(compareTypes->size()))
        row.emplace("compareType", (*compareTypes)[index]);
    Value value = getValue();
    if (!value.isAbsent())
        row.emplace("value", std::move(value));
    return row;
}

// The buttons keep their distance from the right edge; the line and the text fields widen with the row.
void RVPredicateEditorItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The first resize event has an invalid old size with width -1. It counts as no change, since
    // textFieldWidth has already fitted the field to this width.
    const int delta = event->oldSize().width() < 0 ? 0 : width() - event->oldSize().width();
    _separator->setGeometry(fromBottom(0, 0, width(), 1));
    _addRules->move(width() - 30, _addRules->y());
    _removeRules->move(width() - 55, _removeRules->y());
    // Number fields, pop-ups and the date picker keep their width. So does the text of a stored
    // row, whose _valueControlType stays NoControlsYet.
    if (delta == 0 || (_valueControlType != TextField && _valueControlType != TokenField) || _valueControls.empty())
        return;
    QWidget* field = _valueControls.front();
    field->resize(std::max(0, field->width() + delta), field->height());
}
