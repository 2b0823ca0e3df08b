#pragma once
// The rule editor of a tag: a first row choosing All or Any, then one row per condition, 24 px each from
// the top. It shows a rule dictionary ({"predicate": {"firstItem", "predicateItems"}}) and reads back the
// rule its rows show; its delegate supplies the fields and hears of every change the user makes. The rule
// text comes from the model's builder, forwarded here.

#include "Model/Tags/PredicateBuilder.h"
#include "Platform/Value.h"

#include <QtWidgets/QWidget>

#include <optional>
#include <vector>

class RVPredicateEditor;
class RVPredicateEditorFirstItem;
class RVPredicateEditorItem;

// Every method is optional: the defaults answer nothing and do nothing.
class RVPredicateEditorDelegate {
public:
    virtual ~RVPredicateEditorDelegate() = default;
    // The fields, asked once when the delegate is set; nothing leaves the editor's as they are.
    virtual std::optional<Platform::Array> optionsForPredicateEditor(RVPredicateEditor*) { return std::nullopt; }
    // The rule shown changed by the user's hand: read getPredicate.
    virtual void onUpdatePredicateEditor(RVPredicateEditor*) {}
    // The editor's frame changed with its rows.
    virtual void onPredicateEditor(RVPredicateEditor*, const QRect& /*frame*/) {}
};

class RVPredicateEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 24;

    // At the frame's origin and width, 24 px high whatever the frame's height, with the first row.
    explicit RVPredicateEditor(const QRect& frame, QWidget* parent = nullptr);

    void setDelegate(RVPredicateEditorDelegate* delegate);
    RVPredicateEditorDelegate* delegate() const { return _delegate; }
    void setPredicateOptions(Platform::Array options) { _options = std::move(options); }
    const Platform::Array& predicateOptions() const { return _options; }

    // Shows the rule, completed in place (an empty "predicate", "predicateItems" and "firstItem" "All" where
    // missing): one row per stored row. Tells the delegate nothing.
    void setPredicate(Platform::Value& rule);
    // The rule shown, built anew at each call; none without a condition row.
    std::optional<Platform::Value> getPredicate() const;

    // Appends a row below the others; the top edge stays and the editor grows.
    void addItem(RVPredicateEditorItem* row);
    // A new condition row showing the first field; tells the delegate.
    void addAction();
    // Takes the row away; the editor shrinks and tells the delegate.
    void removeItem(RVPredicateEditorItem* row);
    // Takes every condition row away without telling the delegate.
    void removeAllItems();
    void updateRowsPosition();
    void onResize();
    void onEditAction();

    // The first row, then the condition rows in display order.
    RVPredicateEditorFirstItem* firstItem() const { return _firstItem; }
    const std::vector<RVPredicateEditorItem*>& conditionItems() const { return _items; }

    static const std::vector<std::string>& stringCompareTypes() { return PredicateBuilder::stringCompareTypes(); }
    static const std::vector<std::string>& numberCompareTypes() { return PredicateBuilder::numberCompareTypes(); }
    static const std::vector<std::string>& dateCompareTypes() { return PredicateBuilder::dateCompareTypes(); }
    static const std::vector<std::string>& enumCompareTypes() { return PredicateBuilder::enumCompareTypes(); }
    static const std::vector<std::string>& tokenCompareTypes() { return PredicateBuilder::tokenCompareTypes(); }
    static std::vector<std::string> localizedStringsArray(const std::vector<std::string>& keys)
    {
        return PredicateBuilder::localizedStringsArray(keys);
    }
    static const Platform::Dictionary* optionsItemWithName(std::string_view keyPath, const Platform::Array& options)
    {
        return PredicateBuilder::optionsItemWithName(keyPath, options);
    }
    static std::optional<std::string> predicateComponentString(const Platform::Value& row,
                                                               const Platform::Array& options)
    {
        return PredicateBuilder::predicateComponentString(row, options);
    }
    static std::optional<std::string> predicateStringWithOptions(const Platform::Array& options,
                                                                 const Platform::Value& rule,
                                                                 const PredicateCorrector* corrector)
    {
        return PredicateBuilder::predicateStringWithOptions(options, rule, corrector);
    }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void resizeBy(int rows);
    void greyDisabledTexts();

    RVPredicateEditorDelegate* _delegate = nullptr;
    Platform::Array _options;
    RVPredicateEditorFirstItem* _firstItem = nullptr;
    std::vector<RVPredicateEditorItem*> _items;
};
