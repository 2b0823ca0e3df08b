/*
 * Drives a rule editor in a shown window with mouse and keyboard events, and compares the rules it
 * gives back with dictionaries. The fixture hands the editor its fields through a delegate, which
 * also counts change notices and keeps the last frame reported. A stored rule goes in through
 * setPredicate, becomes one row per condition, and comes out of getPredicate or, for a single row,
 * controls. Conditions the controls cannot express are kept in disabled rows and must come back
 * unchanged. Geometry is checked against widths computed with the rows' own sizing helper.
 */
#include "support/ui/UiFixture.h"

#include "model/RuleDictionaries.h"
#include "model/ValuePrinter.h"

#include "Model/Tags/AutoTagRule.h"
#include "Model/Tags/RVAutoTagHelper.h"
#include "Model/Tags/RuleBounds.h"
#include "Platform/LocalizedStrings.h"
#include "Platform/PropertyList.h"
#include "UI/Controls/RVTokenField.h"
#include "UI/Preferences/RVPredicateEditor.h"
#include "UI/Preferences/RVPredicateEditorFirstItem.h"
#include "UI/Preferences/RVPredicateEditorItem.h"
#include "UI/Preferences/RuleRowParts.h"

#include <QtCore/QDateTime>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <cmath>
#include <functional>
#include <memory>

using namespace UiTest;
using Platform::Array;
using Platform::Dictionary;
using Platform::Value;

namespace {

using namespace RuleDictionaries;

// Takes milliseconds since the epoch, the same scale as QDateTime::fromMSecsSinceEpoch, which the
// date picker test relies on.
Platform::Date at(int64_t ms)
{
    return Platform::Date(std::chrono::milliseconds(ms));
}

// The program's fields, then one of each kind they lack.
Array everyField()
{
    Array fields = RVAutoTagHelper::predicateOptionsForTag();
    fields.push_back(Dictionary{{"name", "Added"}, {"compare_object", "added"}, {"type", "date"}});
    // The float subtype is what sets this field apart from the count below: 1.23456 is editable
    // here, while 2.5 for the count is shown as text.
    fields.push_back(
        Dictionary{{"name", "Ratio"}, {"compare_object", "ratio"}, {"type", "number"}, {"subtype", "float"}});
    fields.push_back(Dictionary{{"name", "Count"}, {"compare_object", "count"}, {"type", "number"}});
    fields.push_back(Dictionary{{"name", "Labels"}, {"compare_object", "labels"}, {"type", "token"}});
    return fields;
}

// Turns a field's key into the name listed in the field pop-up, which is what choose searches for.
// An unknown key gives an empty string.
QString nameOf(const char* key)
{
    for (const Value& option : everyField())
        if (option["compare_object"] == Value(key))
            return QString::fromStdString(option["name"].toString());
    return {};
}

// Answers with the same field list whenever it is asked, and records what the editor reports. The
// tests set the notice count back to 0 just before the action they measure.
class Delegate : public RVPredicateEditorDelegate {
public:
    explicit Delegate(Array options) : _options(std::move(options)) {}
    std::optional<Array> optionsForPredicateEditor(RVPredicateEditor*) override { return _options; }
    void onUpdatePredicateEditor(RVPredicateEditor*) override { ++notices; }
    void onPredicateEditor(RVPredicateEditor*, const QRect& frame) override { lastFrame = frame; }

    int notices = 0;
    QRect lastFrame;

private:
    Array _options;
};

// The editor is a child of the window, which owns and deletes it, so the plain pointer is valid
// until the window is reset.
class RuleEditor : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        RVAutoTagHelper::setAutoTagsFile(":/AutoTags.plist");
        window = std::make_unique<QWidget>();
        window->resize(700, 400);
        // The height of 50 is provisional: the editor sets its own height to 24 for the first row
        // plus 24 for each condition. Position and width stay as given here.
        editor = new RVPredicateEditor(QRect(10, 300, 600, 50), window.get());
        editor->setDelegate(&delegate);
        // Focus and key handling need an active window, so a test that cannot get one stops here.
        ASSERT_TRUE(showActive(window.get()));
    }

    RVPredicateEditorItem* rowAt(size_t i) { return editor->conditionItems().at(i); }

    // Picks the item with that text from the pop-up's open list, as the keyboard does.
    static void choose(QComboBox* popUp, const QString& title)
    {
        // A fatal assertion in this helper returns from the helper alone, so the calling test runs
        // on and may report further failures.
        ASSERT_TRUE(popUp);
        const int index = popUp->findText(title);
        ASSERT_GE(index, 0) << title.toStdString();
        // Going through the open list makes the choice a user action, for which the combo box
        // emits its activated signal; setting the combo box's index from code would not. Return
        // takes the list's current item, so that is set first, and the waits let the list open and
        // close before the next step.
        popUp->showPopup();
        QAbstractItemView* list = popUp->view();
        ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
        list->setCurrentIndex(list->model()->index(index, 0));
        QTest::keyClick(list, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !list->isVisible(); }));
        ASSERT_EQ(popUp->currentIndex(), index);
    }

    // The library call works on lists, so the key goes in as a list of one and the text is taken
    // back out.
    static QString localized(const char* key)
    {
        return QString::fromStdString(RVPredicateEditor::localizedStringsArray({key}).front());
    }

    void TearDown() override
    {
        // The window, and the editor in it, must go before the members are destroyed. Members die
        // in reverse order of declaration, so the delegate would otherwise be gone while the
        // editor still pointed to it.
        window.reset();
        UiFixture::TearDown();
    }

    std::unique_ptr<QWidget> window;
    Delegate delegate{everyField()};
    RVPredicateEditor* editor = nullptr;
};

const Array& verdictObjects()
{
    // Sample downloads for comparing verdicts. The first two differ in each field they share, with
    // added dates one day (86,400,000 ms) apart, so a changed condition is likely to change a
    // verdict. The third lacks most fields, so rules also meet missing values.
    static const Array objects{
        Dictionary{{"targetFileName", "A \"q\\*\".ZIP"},
                   {"url", "http://x/a"},
                   {"fileSize", int64_t(5) << 20},
                   {"extensions", Array{"mp4"}},
                   {"added", at(1'700'000'000'000)},
                   {"ratio", 1.5},
                   {"count", 3},
                   {"labels", Array{"b", "a"}}},
        Dictionary{{"targetFileName", "song.mp3"},
                   {"url", "http://y/b"},
                   {"fileSize", 1024},
                   {"extensions", Array{"mp3"}},
                   {"added", at(1'700'000'000'000 - 86'400'000)},
                   {"ratio", 0.25},
                   {"count", -7},
                   {"labels", Array{"c"}}},
        Dictionary{{"referrer", "http://y"}, {"commentRepresentation", "x"}},
    };
    return objects;
}

TEST_F(RuleEditor, StoredRulesComeBackAsTheyWereWithoutANotice)
{
    // Two editable conditions and one that is shown as text, used further down to replace the rows
    // of an empty rule.
    const Value mixed = rule("Any", {row("url", "contain", "x"), row("targetFileName", "matches", "a.*"),
                                     row("fileSize", "equals", amount(2, "MB"))});
    struct Case {
        const char* what;
        Value rule;
        bool shownAsText; // its rows are shown as they stand, disabled
    };
    // The editable cases cover each kind of field. The others hold something the controls cannot
    // represent: an unlisted field or comparison, an enum value not offered, a value of the wrong
    // type or outside the picker's range, a value missing or superfluous, or a token with a comma,
    // which typing would split in two.
    const Case cases[] = {
        {"text with quote, backslash and star", rule("All", {row("targetFileName", "is", "A \"q\\*\".ZIP")}), false},
        {"an empty text", rule("Any", {row("referrer", "begin with", "")}), false},
        {"a text of two lines", rule("Any", {row("referrer", "contain", "a\nb\tc")}), false},
        {"the longest text a rule may hold",
         rule("Any", {row("url", "contain", std::string(RuleBounds::longestText, 'x'))}), false},
        {"enum", rule("All", {row("extensions", "is not", "video")}), false},
        {"sub-value", rule("All", {row("extensions", "is", Dictionary{{"enum", "video"}, {"doubleEnum", "mp4"}})}),
         false},
        {"within last", rule("All", {row("added", "within last", amount(3, "week"))}), false},
        {"a date with a time of day", rule("All", {row("added", "exacly", at(1'700'000'123'456))}), false},
        {"before", rule("All", {row("added", "before", at(1'700'000'123'456))}), false},
        {"relative date", rule("All", {row("added", "this mounth")}), false},
        {"size", rule("All", {row("fileSize", "is less then", amount(5, "GB"))}), false},
        {"integer", rule("All", {row("count", "is not", -7)}), false},
        {"float", rule("All", {row("ratio", "equals", 1.23456)}), false},
        {"tokens", rule("All", {row("labels", "Narrowly", Array{"a", "b c"})}), false},
        {"several rows", rule("Any", {row("count", "equals", 3), row("url", "end with", "/a")}), false},
        {"a field not in the list", rule("All", {row("speed", "equals", 5)}), true},
        {"matches", rule("All", {row("targetFileName", "matches", "A.*ZIP")}), true},
        {"an enum key not offered", rule("All", {row("extensions", "is", "books")}), true},
        {"a sub-value not offered",
         rule("All", {row("extensions", "is", Dictionary{{"enum", "video"}, {"doubleEnum", "mp3"}})}), true},
        {"a size given as text", rule("All", {row("fileSize", "equals", "big")}), true},
        {"a whole number given as a fraction", rule("All", {row("count", "equals", 2.5)}), true},
        {"a date given as text", rule("All", {row("added", "before", "2023-11-14")}), true},
        {"a date before the picker's calendar", rule("All", {row("added", "after", at(-7'000'000'000'000))}), true},
        {"an endless fraction", rule("All", {row("ratio", "is less then", HUGE_VAL)}), true},
        {"a relative date with a value", rule("All", {row("added", "today", "now")}), true},
        {"a text without its value", rule("All", {row("url", "contain")}), true},
        {"tokens holding a comma", rule("All", {row("labels", "Contains Any", Array{"a,b"})}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // setPredicate takes a modifiable value and may complete it, so it gets a copy and the
        // case stays intact for the comparison below.
        Value shown = c.rule;
        delegate.notices = 0;
        editor->setPredicate(shown);
        // Showing a rule is not a change by the user, so the owner must not be told to save it.
        EXPECT_EQ(delegate.notices, 0);
        // A rule of two conditions gives 24 * 3 = 72: the first row and one row for each
        // condition.
        EXPECT_EQ(editor->height(), 24 * (1 + int(editor->conditionItems().size())));
        const std::optional<Value> read = editor->getPredicate();
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, c.rule);
        for (RVPredicateEditorItem* item : editor->conditionItems()) {
            EXPECT_EQ(item->type()->isEnabled(), !c.shownAsText);
            EXPECT_EQ(item->addRules()->isEnabled(), !c.shownAsText);
            // Removal stays possible for a row shown as text; it is the one change the user can
            // make to it.
            EXPECT_TRUE(item->removeRules()->isEnabled());
            for (QWidget* control : item->valueControls())
                EXPECT_EQ(control->isEnabled(), !c.shownAsText);
        }
        // Auto-tagging reads the rule shown as it read the stored one.
        const std::optional<AutoTagRule> before = AutoTagRule::fromDictionary(c.rule, everyField(), at(0));
        const std::optional<AutoTagRule> after = AutoTagRule::fromDictionary(*read, everyField(), at(0));
        // Some cases are rules that auto-tagging refuses. The rule read back must then be refused
        // as well, and there is nothing to evaluate.
        ASSERT_EQ(bool(before), bool(after));
        if (!before)
            continue;
        // Equal texts compare the parsed rules as a whole; the verdicts below then compare them on
        // real values and on missing ones.
        EXPECT_EQ(after->text(), before->text());
        for (const Value& object : verdictObjects())
            EXPECT_EQ(after->evaluate(*object.asDictionary()), before->evaluate(*object.asDictionary()));
    }

    // Editing another row leaves a row shown as text as it was.
    Value shown = rule("All", {row("targetFileName", "matches", "A.*ZIP"), row("url", "contain", "x")});
    editor->setPredicate(shown);
    choose(rowAt(1)->compareType(), localized("begin with"));
    EXPECT_EQ(editor->getPredicate(),
              rule("All", {row("targetFileName", "matches", "A.*ZIP"), row("url", "begin with", "x")}));
    // A rule is completed where it lacks parts, and its rows replace the ones shown.
    Value bare = Dictionary{{"name", "Movie"}};
    editor->setPredicate(bare);
    // The completed parts are written into the caller's value: the name stays, and a predicate
    // with "All" and no conditions is added.
    EXPECT_EQ(bare, Value(Dictionary{{"name", "Movie"},
                                     {"predicate", Dictionary{{"firstItem", "All"}, {"predicateItems", Array{}}}}}));
    // With no conditions there is no rule to read, so the result is empty instead of a predicate
    // with an empty list, and just the first row's 24 pixels remain.
    EXPECT_FALSE(editor->getPredicate());
    EXPECT_EQ(editor->height(), 24);
    // The assignment makes a fresh copy and yields a variable that setPredicate can modify, which
    // leaves the original untouched for the comparison.
    editor->setPredicate(shown = mixed);
    EXPECT_EQ(editor->getPredicate(), mixed);

    // A field listed twice is shown as its first listing, the one the rule is checked against.
    editor->setPredicateOptions({Dictionary{{"name", "Note"}, {"compare_object", "note"}, {"type", "string"}},
                                 Dictionary{{"name", "Note"}, {"compare_object", "note"}, {"type", "number"}}});
    // The text "x" suits the first listing, a string, and not the second, a number. Index 0 in the
    // field pop-up confirms which one the row took.
    Value twice = rule("All", {row("note", "contain", "x")});
    editor->setPredicate(shown = twice);
    EXPECT_EQ(editor->getPredicate(), twice);
    EXPECT_EQ(rowAt(0)->type()->currentIndex(), 0);
}

TEST_F(RuleEditor, EditsGiveTheRowsTheirFieldsAndValues)
{
    struct Case {
        const char* what;
        std::function<void(RVPredicateEditorItem*)> steps;
        Value expected; // the row read back
        std::function<void(RVPredicateEditorItem*)> check;
    };
    // Each case starts from one new row. The steps act on it as a user would, the row is read back
    // with controls, and the optional check looks at the widgets themselves.
    const Case cases[] = {
        {"a new row", [](RVPredicateEditorItem*) {}, row("targetFileName", "contain", ""),
         [](RVPredicateEditorItem* item) {
             EXPECT_EQ(item->valueControlType(), RVPredicateEditorItem::TextField);
             EXPECT_EQ(item->compareType()->currentText(), localized("contain"));
         }},
        {"URL to referrer keeps is and the text",
         [](RVPredicateEditorItem* item) {
             // Both fields are texts and both offer "is", so changing the field keeps the
             // comparison and what was typed.
             choose(item->type(), nameOf("url"));
             choose(item->compareType(), localized("is"));
             QTest::keyClicks(item->valueControls().at(0), "*.zip");
             choose(item->type(), nameOf("referrer"));
         },
         row("referrer", "is", "*.zip"),
         {}},
        {"URL to size shows equals and the units",
         [](RVPredicateEditorItem* item) {
             // A new text row compares with "contain", which a size does not offer, so the row
             // ends up with "equals", the value 0 and the unit KB.
             choose(item->type(), nameOf("url"));
             choose(item->type(), nameOf("fileSize"));
         },
         row("fileSize", "equals", amount(0, "KB")),
         [](RVPredicateEditorItem* item) {
             EXPECT_EQ(item->compareType()->currentText(), localized("equals"));
             ASSERT_EQ(item->valueControls().size(), 2u);
             auto* units = qobject_cast<QComboBox*>(item->valueControls().at(1));
             ASSERT_TRUE(units);
             EXPECT_EQ(units->count(), 3);
             EXPECT_EQ(units->itemText(2), localized("GB"));
         }},
        {"a size typed",
         [](RVPredicateEditorItem* item) {
             choose(item->type(), nameOf("fileSize"));
             // The letter does not count: "12x" is read as 12, and the unit chosen next is stored
             // beside it.
             QTest::keyClicks(item->valueControls().at(0), "12x");
             choose(qobject_cast<QComboBox*>(item->valueControls().at(1)), localized("MB"));
         },
         row("fileSize", "equals", amount(12, "MB")),
         {}},
        {"no number is 0",
         [](RVPredicateEditorItem* item) {
             choose(item->type(), nameOf("ratio"));
             // Letters alone leave no number, and the row gives 0.0 instead of lacking its value.
             QTest::keyClicks(item->valueControls().at(0), "abc");
         },
         row("ratio", "equals", 0.0),
         {}},
        {"today drops the value controls",
         [](RVPredicateEditorItem* item) {
             choose(item->type(), nameOf("added"));
             // "Today" needs no value, so the row read back has no value entry either. A stored
             // "today" that does carry one is among the rules shown as text.
             choose(item->compareType(), localized("today"));
         },
         row("added", "today"), [](RVPredicateEditorItem* item) { EXPECT_TRUE(item->valueControls().empty()); }},
        {"a group then an extension",
         [](RVPredicateEditorItem* item) {
             choose(item->type(), nameOf("extensions"));
             choose(qobject_cast<QComboBox*>(item->valueControls().at(0)),
                    QString::fromStdString(Platform::localizedStringForKey("music_filter")));
             // Picking an extension in the second pop-up turns the value into a dictionary with
             // both keys, the group as "enum" and the extension as "doubleEnum".
             choose(qobject_cast<QComboBox*>(item->valueControls().at(1)), "mp3");
         },
         row("extensions", "is", Dictionary{{"enum", "music"}, {"doubleEnum", "mp3"}}),
         [](RVPredicateEditorItem* item) {
             auto* subValues = qobject_cast<QComboBox*>(item->valueControls().at(1));
             // The entry for the whole group comes first and a separator second, so the extensions
             // start at index 2.
             EXPECT_EQ(subValues->itemText(0), localized("All"));
             EXPECT_TRUE(subValues->itemText(1).isEmpty()); // the separator
         }},
        {"tokens end at commas",
         [](RVPredicateEditorItem* item) {
             choose(item->type(), nameOf("labels"));
             choose(item->compareType(), localized("Contains Any"));
             // The comma completes "a" as a token. The "b" has no comma after it and still counts
             // when the row is read.
             QTest::keyClicks(item->valueControls().at(0), "a,b");
         },
         row("labels", "Contains Any", Array{"a", "b"}),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing first makes the cases independent; the click on the first row's add button then
        // gives exactly one row with the first field and its defaults.
        editor->removeAllItems();
        QTest::mouseClick(editor->firstItem()->addRules(), Qt::LeftButton);
        ASSERT_EQ(editor->conditionItems().size(), 1u);
        c.steps(rowAt(0));
        EXPECT_EQ(rowAt(0)->controls(), c.expected);
        if (c.check)
            c.check(rowAt(0));
    }

    // A stored date keeps its time of day when the user steps its day.
    const int64_t stored = 1'700'000'123'456;
    Value dated = rule("All", {row("added", "exacly", at(stored))});
    editor->setPredicate(dated);
    auto* picker = qobject_cast<QDateEdit*>(rowAt(0)->valueControls().at(0));
    ASSERT_TRUE(picker);
    picker->setFocus();
    // The Up key steps whichever section is current, so the day has to be selected or another part
    // of the date would change.
    picker->setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClick(picker, Qt::Key_Up);
    // The expected value is computed with addDays in local time, not by adding 86,400,000 ms, so
    // it holds across a change to or from summer time. The 123,456 ms at the end of the stored
    // value must survive the step.
    EXPECT_EQ(rowAt(0)->getValue(), Value(at(QDateTime::fromMSecsSinceEpoch(stored).addDays(1).toMSecsSinceEpoch())));

    // Removing the last row leaves no rule and the first row alone.
    QTest::mouseClick(rowAt(0)->removeRules(), Qt::LeftButton);
    EXPECT_FALSE(editor->getPredicate());
    EXPECT_EQ(editor->height(), 24);
    // Clearing an editor that is already empty is harmless: x, y and width are those given at
    // construction, and the height is that of the first row.
    editor->removeAllItems();
    EXPECT_EQ(editor->geometry(), QRect(10, 300, 600, 24));
}

TEST_F(RuleEditor, EachUserActionTellsTheDelegateOnce)
{
    struct Case {
        const char* what;
        std::function<void()> action;
        int notices;
    };
    // The cases form one sequence on one editor and cannot be reordered: the first two create rows
    // 0 and 1, and later ones use the fields and controls that earlier ones left. Typing in a text
    // field is silent until Return, whereas a single digit in the size field gives a notice at
    // once.
    const Case cases[] = {
        {"add", [&] { QTest::mouseClick(editor->firstItem()->addRules(), Qt::LeftButton); }, 1},
        {"add from a row", [&] { QTest::mouseClick(rowAt(0)->addRules(), Qt::LeftButton); }, 1},
        {"any", [&] { choose(editor->firstItem()->type(), localized("Any")); }, 1},
        {"typing", [&] { QTest::keyClicks(rowAt(0)->valueControls().at(0), "abc"); }, 0},
        {"return", [&] { QTest::keyClick(rowAt(0)->valueControls().at(0), Qt::Key_Return); }, 1},
        {"leaving the text",
         [&] {
             // Focus has to arrive before the key is sent and be gone before the count is read,
             // hence the two waits. Moving away from an edited text gives no notice; only Return
             // does that for a text field.
             QWidget* text = rowAt(0)->valueControls().at(0);
             text->setFocus();
             EXPECT_TRUE(waitUntil([&] { return text->hasFocus(); }));
             QTest::keyClicks(text, "d");
             rowAt(1)->type()->setFocus();
             EXPECT_TRUE(waitUntil([&] { return !text->hasFocus(); }));
         },
         0},
        {"field", [&] { choose(rowAt(0)->type(), nameOf("fileSize")); }, 1},
        {"a digit", [&] { QTest::keyClicks(rowAt(0)->valueControls().at(0), "7"); }, 1},
        {"unit", [&] { choose(qobject_cast<QComboBox*>(rowAt(0)->valueControls().at(1)), localized("GB")); }, 1},
        {"compare type", [&] { choose(rowAt(0)->compareType(), localized("is not")); }, 1},
        {"a date field", [&] { choose(rowAt(1)->type(), nameOf("added")); }, 1},
        {"a date compare type", [&] { choose(rowAt(1)->compareType(), localized("after")); }, 1},
        {"the day", [&] { QTest::keyClick(rowAt(1)->valueControls().at(0), Qt::Key_Up); }, 1},
        {"a kind", [&] { choose(rowAt(1)->type(), nameOf("extensions")); }, 1},
        {"a group",
         [&] {
             choose(qobject_cast<QComboBox*>(rowAt(1)->valueControls().at(0)),
                    QString::fromStdString(Platform::localizedStringForKey("images_filter")));
         },
         1},
        {"remove", [&] { QTest::mouseClick(rowAt(0)->removeRules(), Qt::LeftButton); }, 1},
        {"showing a rule",
         [&] {
             // Replacing the rows from code gives no notice, unlike the same kind of change made
             // by a click. Clearing them from code, the next case, is silent too.
             Value r = rule("Any", {row("url", "contain", "x"), row("added", "yesterday")});
             editor->setPredicate(r);
         },
         0},
        {"removing every row", [&] { editor->removeAllItems(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each case, so the count covers that action alone and not the ones before it.
        delegate.notices = 0;
        c.action();
        EXPECT_EQ(delegate.notices, c.notices);
    }
}

TEST_F(RuleEditor, ControlsSitWhereTheRowsPutThem)
{
    using RuleRowParts::bestSizeForPopUpWithTitles;
    // The field pop-up is as wide as the list of all field names needs, whichever field a row
    // shows, so the comparison pop-ups line up in one column.
    QStringList names;
    for (const Value& option : everyField())
        names << QString::fromStdString(option["name"].toString());
    const int typeWidth = bestSizeForPopUpWithTitles(names).width();
    // Measures the list's strings as they are, without passing them through localized.
    const auto compareWidth = [](const std::vector<std::string>& keys) {
        QStringList list;
        for (const std::string& key : keys)
            list << QString::fromStdString(key);
        return bestSizeForPopUpWithTitles(list).width();
    };
    // The 30 is made of three tens: the margin left of the field pop-up, the gap before the
    // comparison pop-up and the gap before the value.
    const int stringX = typeWidth + compareWidth(RVPredicateEditor::stringCompareTypes()) + 30;
    const int numberX = typeWidth + compareWidth(RVPredicateEditor::numberCompareTypes()) + 30;
    const int dateX = typeWidth + compareWidth(RVPredicateEditor::dateCompareTypes()) + 30;
    const int enumX = typeWidth + compareWidth(RVPredicateEditor::enumCompareTypes()) + 30;
    const int tokenX = typeWidth + compareWidth(RVPredicateEditor::tokenCompareTypes()) + 30;
    const int narrow = stringX + 300; // narrower than the field's x + 320

    // One row of each kind, in the order text, size, date, enum and tokens; the checks below rely
    // on these positions.
    Value shown = rule("All", {row("url", "contain", "x"), row("fileSize", "equals", amount(1, "KB")),
                               row("added", "exacly", at(0)), row("extensions", "is", "video"),
                               row("labels", "Narrowly", Array{"a"})});
    for (const int width : {600, narrow}) {
        SCOPED_TRACE(width);
        editor->resize(width, editor->height());
        editor->setPredicate(shown);
        // The delegate must have been told the frame the editor ended up with, including the new
        // height.
        EXPECT_EQ(delegate.lastFrame, editor->geometry());
        EXPECT_EQ(editor->firstItem()->type()->geometry().x(), 10);
        EXPECT_GE(editor->firstItem()->type()->width(), 60);
        // At a width of 600 the add button covers x 570 to 590, leaving a margin of 10, and the
        // remove button of a row covers 545 to 565, leaving 5 between them.
        EXPECT_EQ(editor->firstItem()->addRules()->geometry(), QRect(width - 30, 3, 20, 19));
        for (size_t i = 0; i < 5; ++i) {
            RVPredicateEditorItem* item = rowAt(i);
            // The first row takes the top 24 pixels, so condition 0 starts at y 24 and condition 4
            // at y 120.
            EXPECT_EQ(item->geometry(), QRect(0, 24 * int(i + 1), width, 24));
            EXPECT_EQ(item->type()->geometry(), QRect(10, 2, typeWidth, 20));
            EXPECT_EQ(item->compareType()->geometry().x(), typeWidth + 20);
            EXPECT_EQ(item->addRules()->geometry(), QRect(width - 30, 3, 20, 19));
            EXPECT_EQ(item->removeRules()->geometry(), QRect(width - 55, 3, 20, 19));
        }
        // In the narrow editor the text gets 300 - 70 = 230 pixels. It then ends 70 before the
        // right edge, 15 short of the remove button, which starts at 55.
        const int textWidth = width == 600 ? 250 : width - stringX - 70;
        EXPECT_EQ(rowAt(0)->valueControls().at(0)->geometry(), QRect(stringX, 3, textWidth, 19));
        EXPECT_EQ(rowAt(1)->valueControls().at(0)->geometry(), QRect(numberX, 3, 64, 19));
        // The unit pop-up follows the 64 pixel number field after a gap of 5, hence 69.
        EXPECT_EQ(rowAt(1)->valueControls().at(1)->geometry().topLeft(), QPoint(numberX + 69, 2));
        EXPECT_EQ(rowAt(2)->valueControls().at(0)->geometry(), QRect(dateX, 1, 120, 22));
        const QRect group = rowAt(3)->valueControls().at(0)->geometry();
        EXPECT_EQ(group.x(), enumX);
        // QRect::right() is the last pixel inside the rectangle, so 1 is added to get the edge
        // before the gap of 5.
        EXPECT_EQ(rowAt(3)->valueControls().at(1)->geometry().x(), group.right() + 1 + 5);
        // Token fields start at their own x, so either width may fall on either side of the limit.
        // Both formulas agree there: 320 - 70 = 250.
        const int tokenWidth = width < tokenX + 320 ? width - tokenX - 70 : 250;
        EXPECT_EQ(rowAt(4)->valueControls().at(0)->geometry(), QRect(tokenX, 3, tokenWidth, 19));
    }
    // Widening the editor widens the rows and their text fields; the buttons keep to the right edge.
    editor->resize(narrow + 100, editor->height());
    // The field takes the whole 100 pixels, growing from 230 to 330. A resize stretches it past
    // the 250 it gets when a rule is set in a wide editor.
    EXPECT_EQ(rowAt(0)->valueControls().at(0)->width(), narrow - stringX - 70 + 100);
    EXPECT_EQ(rowAt(0)->addRules()->x(), narrow + 100 - 30);
}

TEST_F(RuleEditor, ADisabledEditorTakesNoInput)
{
    // One editable row and one shown as text, since the two must differ once the editor is enabled
    // again.
    Value shown = rule("All", {row("url", "contain", "x"), row("targetFileName", "matches", "a")});
    editor->setPredicate(shown);
    editor->setEnabled(false);
    delegate.notices = 0;
    QTest::mouseClick(editor->firstItem()->addRules(), Qt::LeftButton);
    QTest::mouseClick(rowAt(0)->removeRules(), Qt::LeftButton);
    QTest::keyClicks(rowAt(0)->valueControls().at(0), "yz");
    QTest::keyClick(rowAt(0)->valueControls().at(0), Qt::Key_Return);
    // Neither the clicks nor the keys, Return included, may reach the rule or the delegate.
    EXPECT_EQ(delegate.notices, 0);
    EXPECT_EQ(editor->getPredicate(), shown);
    // Enabled again, the row shown as text keeps its controls disabled.
    editor->setEnabled(true);
    // Enabling the editor must not enable everything inside it: the ordinary row gets its controls
    // back, while the row shown as text regains just its remove button.
    EXPECT_TRUE(rowAt(0)->valueControls().at(0)->isEnabled());
    EXPECT_FALSE(rowAt(1)->type()->isEnabled());
    EXPECT_TRUE(rowAt(1)->removeRules()->isEnabled());
    // Its texts are greyed, in either look.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        setDark(dark);
        // The expected grey is the window's own text colour at alpha 128, about half opaque. It is
        // read after the look is switched, so it follows the light or the dark palette.
        QColor secondary = window->palette().color(QPalette::WindowText);
        secondary.setAlpha(128);
        // The palette may reach the row's controls some event passes after the switch, so the
        // colour is waited for. The disabled group is the one that counts, as these controls stay
        // disabled.
        ASSERT_TRUE(waitUntil(
            [&] { return rowAt(1)->type()->palette().color(QPalette::Disabled, QPalette::ButtonText) == secondary; }));
        EXPECT_EQ(rowAt(1)->valueControls().at(0)->palette().color(QPalette::Disabled, QPalette::Text), secondary);
    }
}

} // namespace
