#pragma once
// The rule editor's first row: whether all conditions or any of them must hold, and the button that adds a
// condition.

#include <QtWidgets/QWidget>

class QComboBox;
class QFrame;
class QToolButton;
class RVPredicateEditor;

class RVPredicateEditorFirstItem : public QWidget {
    Q_OBJECT
public:
    static RVPredicateEditorFirstItem* firsItemWithFrame(const QRect& frame, RVPredicateEditor* editor);
    RVPredicateEditorFirstItem(const QRect& frame, RVPredicateEditor* editor);

    RVPredicateEditor* target() const { return _target; }
    void setTarget(RVPredicateEditor* editor) { _target = editor; }

    // 0 "All", 1 "Any".
    int typeSelectedItem() const;
    void selectType(int index);

    QComboBox* type() const { return _type; }
    QToolButton* addRules() const { return _addRules; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setTypeAction();

    RVPredicateEditor* _target = nullptr;
    QComboBox* _type = nullptr;
    QToolButton* _addRules = nullptr;
    QFrame* _separator = nullptr;
};
