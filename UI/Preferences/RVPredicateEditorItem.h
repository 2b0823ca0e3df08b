#pragma once
// One condition of the rule editor: a field pop-up, a compare pop-up for the field's type, the value
// controls that type and compare type take, and add and remove buttons. It shows a stored row dictionary
// ({"compare_object", "compareType", "value"}) and reads it back from the controls. A stored row the
// controls cannot show as it stands is shown as text, disabled but for its remove button, and read back
// unchanged.

#include "Platform/Value.h"

#include <QtWidgets/QWidget>

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QDateEdit;
class QFrame;
class QLineEdit;
class QToolButton;
class RVPredicateEditor;

class RVPredicateEditorItem : public QWidget {
    Q_OBJECT
public:
    // Which value controls a row has.
    enum ValueControlType {
        NoControlsYet = -1,
        TextField = 0,
        EnumPopUp = 1,
        EnumAndSubValuePopUps = 11,
        DateLastControls = 2,
        DatePicker = 3,
        RelativeDate = 4,
        SizeControls = 5,
        WholeNumberField = 6,
        FloatNumberField = 7,
        TokenField = 8,
    };

    // A row for the stored row dictionary; an empty one makes a new row showing the first field.
    static RVPredicateEditorItem* createItem(const QRect& frame, RVPredicateEditor* editor, const Platform::Value& row);
    RVPredicateEditorItem(const QRect& frame, RVPredicateEditor* editor, const Platform::Value& row);

    RVPredicateEditor* target() const { return _target; }
    const Platform::Array& optionsArray() const;
    // The compare-type keys of a field type; null for an unknown type.
    static const std::vector<std::string>* compareTypesByItemType(const std::string& type);
    static const std::vector<std::string>& sizeTypeArray();
    static const std::vector<std::string>& dateLastArray();

    // The row dictionary shown: the stored one as it was when the controls cannot show it.
    Platform::Value controls() const;
    // The value of the value controls; absent when they give none.
    Platform::Value getValue() const;
    void setValue(const Platform::Value& value);
    QPoint valueControlPoint() const;

    QComboBox* type() const { return _type; }
    QComboBox* compareType() const { return _compareType; }
    const std::vector<QWidget*>& valueControls() const { return _valueControls; }
    QToolButton* addRules() const { return _addRules; }
    QToolButton* removeRules() const { return _removeRules; }
    int valueControlType() const { return _valueControlType; }
    float typeWidth() const { return _typeWidth; }
    float compareWidth() const { return _compareWidth; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    const Platform::Dictionary* currentOption() const;
    void setTypeAction();
    void setCompareTypeAction();
    void removeAction();
    void onEditAction();
    void onEditDoubleEnum();
    void changeControl(const Platform::Value& row);
    void showStoredRow(const Platform::Value& row);
    void setTypeX();
    void setCompareTypeX();

    void addCompareControl(QWidget* control);
    void addValueControl(QWidget* control);
    void removeCompareControls();
    void removeValueControls();
    void removeOtherControls();

    void addValueTextField();
    void addValueTokenField();
    void addValueDateField();
    void addValueFieldWhithStepper();
    void addValueSizeControls();
    void addValueDateLastControls();
    void addValueFieldWhithDimension(const std::vector<std::string>& units);
    void addValueEnumControlWithTitles(const QStringList& titles);
    void addValueEnumControlWithTitlesWithSubTitles(const QStringList& titles, const Platform::Array& subTitles);
    void addSecondEnumWithTitles(const Platform::Array& subTitles);
    int textFieldWidth() const;
    Platform::Array subValuesAt(int enumIndex) const;

    RVPredicateEditor* _target = nullptr;
    QFrame* _separator = nullptr;
    QComboBox* _type = nullptr;
    QComboBox* _compareType = nullptr;
    std::vector<QWidget*> _compareControls;
    std::vector<QWidget*> _valueControls;
    QToolButton* _addRules = nullptr;
    QToolButton* _removeRules = nullptr;
    float _typeWidth = 0;
    float _compareWidth = 0;
    bool _isSettingControl = false;
    int _valueControlType = NoControlsYet;
    std::string _currentCompareControl;
    // The date shown by the picker as it was stored: it keeps its time of day while its day is unchanged.
    std::optional<Platform::Date> _pickerDate;
    std::optional<Platform::Value> _storedRow; // a row the controls cannot show
};
