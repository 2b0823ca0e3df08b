/*
 * Builds the editor's top row: a pop-up for All or Any, a button that adds a condition row, and a
 * separator line. It stores no part of the rule itself; the pop-up's index is the state, which the
 * editor sets and reads. User actions are passed straight to the editor.
 */
#include "UI/Preferences/RVPredicateEditorFirstItem.h"

#include "Model/Tags/PredicateBuilder.h"
#include "UI/Preferences/RVPredicateEditor.h"
#include "UI/Preferences/RuleRowParts.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QToolButton>

#include <algorithm>

using namespace RuleRowParts;

RVPredicateEditorFirstItem* RVPredicateEditorFirstItem::firsItemWithFrame(const QRect& frame, RVPredicateEditor* editor)
{
    // The editor becomes the widget's parent and so deletes it.
    return new RVPredicateEditorFirstItem(frame, editor);
}

RVPredicateEditorFirstItem::RVPredicateEditorFirstItem(const QRect& frame, RVPredicateEditor* editor)
    : QWidget(editor), _target(editor)
{
    setGeometry(frame);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    QStringList titles;
    // The order matters: the editor reads index 0 as All and 1 as Any.
    for (const std::string& title : PredicateBuilder::localizedStringsArray({"All", "Any"}))
        titles << QString::fromStdString(title);
    const int width = std::max(60, bestSizeForPopUpWithTitles(titles).width());
    _type = createPopUpButtonWithFrame(this, fromBottom(10, 2, width, 19), titles);
    // `activated` fires for a user's choice but not for `setCurrentIndex`, so `selectType` does
    // not report an edit.
    connect(_type, &QComboBox::activated, this, &RVPredicateEditorFirstItem::setTypeAction);
    _addRules = createImageButton(this, QStringLiteral("NSAddNew3"), fromBottom(frame.width() - 30, 2, 20, 19));
    connect(_addRules, &QToolButton::clicked, this, [this] { _target->addAction(); });
    _separator = createSeparator(this, frame.width());
    // A child added to a parent that is already visible stays hidden until shown.
    show();
}

int RVPredicateEditorFirstItem::typeSelectedItem() const
{
    return _type->currentIndex();
}

void RVPredicateEditorFirstItem::selectType(int index)
{
    _type->setCurrentIndex(index);
}

void RVPredicateEditorFirstItem::setTypeAction()
{
    _target->onEditAction();
}

void RVPredicateEditorFirstItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the offset used in the constructor: at width 400 the 20-pixel button starts at 370,
    // leaving 10 pixels to its right.
    _addRules->move(width() - 30, _addRules->y());
    _separator->setGeometry(fromBottom(0, 0, width(), 1));
}
