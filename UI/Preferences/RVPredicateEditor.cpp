/*
 * Turns a rule dictionary into a column of row widgets and reads it back from them. `setPredicate`
 * discards the old rows and builds new ones, and `getPredicate` asks each row for its part. Adding
 * or removing rows goes through `resizeBy`, which changes the height and reports the new frame to
 * the delegate. Edits by the user are reported separately, through `onEditAction`. The order of
 * `_items` is both the display order and the order of the stored conditions.
 */
#include "UI/Preferences/RVPredicateEditor.h"

#include "Model/Tags/RuleBounds.h"
#include "UI/Preferences/RVPredicateEditorFirstItem.h"
#include "UI/Preferences/RVPredicateEditorItem.h"

#include <QtCore/QEvent>

using Platform::Array;
using Platform::Dictionary;
using Platform::Value;

RVPredicateEditor::RVPredicateEditor(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame.x(), frame.y(), frame.width(), rowHeight);
    _firstItem = RVPredicateEditorFirstItem::firsItemWithFrame(QRect(0, 0, frame.width(), rowHeight), this);
    greyDisabledTexts();
    // No delegate is set yet, so nobody hears of this first frame.
    onResize();
    update();
}

void RVPredicateEditor::setDelegate(RVPredicateEditorDelegate* delegate)
{
    _delegate = delegate;
    if (!_delegate)
        return;
    // When the delegate offers no fields, the options already set stay.
    if (std::optional<Array> options = _delegate->optionsForPredicateEditor(this))
        setPredicateOptions(std::move(*options));
}

void RVPredicateEditor::setPredicate(Value& rule)
{
    removeAllItems();
    if (!rule.isDictionary())
        rule = Dictionary{};
    Dictionary& top = *rule.asDictionary();
    if (!top["predicate"].isDictionary())
        top["predicate"] = Dictionary{};
    Dictionary& predicate = *top["predicate"].asDictionary();
    if (!predicate["predicateItems"].isArray())
        predicate["predicateItems"] = Array{};
    if (predicate["firstItem"].isAbsent())
        predicate["firstItem"] = "All";
    // Index 0 is All and 1 is Any; any stored value other than "Any" is shown as All.
    _firstItem->selectType(predicate["firstItem"] == Value("Any") ? 1 : 0);
    for (const Value& row : *predicate["predicateItems"].asArray()) {
        // The extra 1 leaves room for the first row: with no condition rows yet the new one starts
        // at 24, and with two it starts at 72.
        const QRect frame(0, rowHeight * static_cast<int>(_items.size() + 1), width(), rowHeight);
        addItem(RVPredicateEditorItem::createItem(frame, this, row));
    }
}

std::optional<Value> RVPredicateEditor::getPredicate() const
{
    // Without condition rows there is no rule, whatever All or Any shows.
    if (_items.empty())
        return std::nullopt;
    Dictionary predicate{{"firstItem", _firstItem->typeSelectedItem() == 1 ? "Any" : "All"}};
    Array rows;
    for (const RVPredicateEditorItem* item : _items)
        rows.push_back(item->controls());
    predicate.emplace("predicateItems", std::move(rows));
    return Value(Dictionary{{"predicate", std::move(predicate)}});
}

void RVPredicateEditor::addItem(RVPredicateEditorItem* row)
{
    _items.push_back(row);
    row->setParent(this);
    row->show();
    resizeBy(1);
}

void RVPredicateEditor::addAction()
{
    // At the limit the request is ignored and the delegate is not told. `setPredicate` does not
    // apply this limit to stored rows.
    if (_items.size() >= RuleBounds::mostRows)
        return;
    const QRect frame(0, rowHeight * static_cast<int>(_items.size() + 1), width(), rowHeight);
    addItem(RVPredicateEditorItem::createItem(frame, this, Dictionary{}));
    onEditAction();
}

void RVPredicateEditor::removeItem(RVPredicateEditorItem* row)
{
    const auto found = std::find(_items.begin(), _items.end(), row);
    // A row no longer in the list ends here, so a second request for it does not shrink the editor
    // again.
    if (found == _items.end())
        return;
    // Taken out of the list before the delegate is told, so a `getPredicate` called from there no
    // longer includes this row.
    _items.erase(found);
    // Its own button may be what asked: it goes once the click is over.
    row->hide();
    row->deleteLater();
    resizeBy(-1);
    // Moves up the rows below the gap. While the editor is hidden Qt delays its resize event, so
    // the positions are set directly.
    updateRowsPosition();
    onEditAction();
}

void RVPredicateEditor::removeAllItems()
{
    if (_items.empty())
        return;
    const int removed = static_cast<int>(_items.size());
    for (RVPredicateEditorItem* row : _items) {
        row->hide();
        row->deleteLater();
    }
    _items.clear();
    // With three rows the height goes from 96 to 24. The delegate hears of the new frame, but not
    // of an edit.
    resizeBy(-removed);
    updateRowsPosition();
}

void RVPredicateEditor::updateRowsPosition()
{
    _firstItem->setGeometry(0, 0, width(), rowHeight);
    for (size_t i = 0; i < _items.size(); ++i)
        _items[i]->setGeometry(0, rowHeight * static_cast<int>(i + 1), width(), rowHeight);
}

void RVPredicateEditor::onResize()
{
    if (_delegate)
        _delegate->onPredicateEditor(this, geometry());
}

void RVPredicateEditor::onEditAction()
{
    if (_delegate)
        _delegate->onUpdatePredicateEditor(this);
}

// The top edge stays where it is; the height follows the rows.
void RVPredicateEditor::resizeBy(int rows)
{
    setGeometry(x(), y(), width(), height() + rowHeight * rows);
    onResize();
    update();
}

void RVPredicateEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateRowsPosition();
}

void RVPredicateEditor::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        greyDisabledTexts();
}

// Disabled controls show their texts greyed, so that a disabled editor and a row shown as stored read as
// such. The same colours again change nothing, so the change this makes ends here.
void RVPredicateEditor::greyDisabledTexts()
{
    QPalette greyed = palette();
    // Read from the active colours, while only the disabled ones are changed below, so repeated
    // calls start from a colour this method has not altered. Alpha 128 of 255 is about half
    // opaque.
    QColor secondary = greyed.color(QPalette::Active, QPalette::WindowText);
    secondary.setAlpha(128);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        greyed.setColor(QPalette::Disabled, role, secondary);
    setPalette(greyed);
}
