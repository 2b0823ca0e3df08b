// The Tags pane over a task store of its own: naming, checks, several rows, removal, folders and rules.
#include "support/TaskStoreFile.h"
#include "support/TempDir.h"
#include "support/ui/UiFixture.h"
#include "support/ui/UnwritableFolder.h"

#include "Model/Helpers/FindSystemFolder.h"
#include "Model/Tags/KavoTagger.h"
#include "Model/Tags/RuleBounds.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/Localized.h"
#include "UI/Preferences/PreferencesSeams.h"
#include "UI/Preferences/RVPredicateEditorFirstItem.h"
#include "UI/Preferences/RVPredicateEditorItem.h"
#include "UI/Preferences/TagsPrefControll.h"

#include <QtGui/QClipboard>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <filesystem>
#include <set>

using namespace UiTest;
namespace fs = std::filesystem;
using Platform::Array;
using Platform::Dictionary;

namespace {

// Gives each test a task store in a temporary folder, a KavoTagger working on it and a
// TagsPrefControll that reaches the tagger through the seams. The pane's signals are recorded in
// plain members, and the set of music tag names stands in for the library: the pane asks it
// through isMusicTag and changes it through addMusicTag and removeMusicTag. A test adds its tags
// first, then calls open(), selects rows with clickRows() and edits through real mouse and key
// events, mostly reading the result from the tag itself.
class TagsPane : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        context = TestSupport::openTaskStore(dir);
        ASSERT_TRUE(context);
        tagger = std::make_unique<KavoTagger>(fs::path(downloads));
        tagger->setManagedObjectContext(context.get());
        tagger->allTags();
        seams.tagger = tagger.get();
        // The set is searched at the time of the call, so a change made by a signal handler shows
        // in the pane's next question. Tags are known here by name, and a tag without one counts
        // as "".
        seams.isMusicTag = [this](const RVTag& tag) { return music.count(tag.name().value_or("")) > 0; };
    }
    void TearDown() override
    {
        // The pane goes first, while the tagger it points to and the fake dialogs and alerts of
        // the base fixture are still there.
        pane.reset();
        UiFixture::TearDown();
    }

    // Makes a saved tag with a given folder. A fatal assertion cannot be used in a function that
    // returns a value, so a name already taken is reported with EXPECT_TRUE and the caller gets
    // null.
    RVTag::Ptr addTag(const std::string& name, const std::string& path)
    {
        RVTag::Ptr tag = tagger->addTagWithName(name);
        EXPECT_TRUE(tag) << name << " is taken";
        if (!tag)
            return nullptr;
        tag->setPath(path);
        tagger->save();
        return tag;
    }

    // The pane as the window makes it when it opens, shown.
    void open()
    {
        // A pane still open from before is destroyed by this assignment. The signals are connected
        // before setupSettings(), so whatever the pane sends while it fills itself is recorded
        // too.
        pane = std::make_unique<TagsPrefControll>(seams);
        TagsPrefControll* p = pane.get();
        QObject::connect(p, &TagsPrefControll::quenloSendAddedNewTag,
                         [this](const std::string& sender) { addedFrom.push_back(sender); });
        QObject::connect(p, &TagsPrefControll::quenloSendEventWithNumberValue,
                         [this](const std::string& name, int64_t number) { events.emplace_back(name, number); });
        // This handler and the next one write the same set that isMusicTag reads, so a click on
        // the library box is visible to the pane the next time it asks.
        QObject::connect(p, &TagsPrefControll::addMusicTag,
                         [this](const RVTag::Ptr& tag) { music.insert(tag->name().value_or("")); });
        QObject::connect(p, &TagsPrefControll::removeMusicTag,
                         [this](const RVTag& tag) { music.erase(tag.name().value_or("")); });
        QObject::connect(p, &TagsPrefControll::tagsChanged, [this] { ++tagUpdates; });
        pane->setupSettings(Dictionary{{"DefaultDownloadDirectory", downloads}});
        pane->resize(620, pane->paneHeight());
        // A fatal failure leaves just this helper, so the tests wrap open() and clickRows() in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(showActive(pane.get()));
    }

    // Finds a tag by the text shown in column 0, not through the tagger, so the result tells what
    // the list really displays. It returns -1 when no row has the name.
    int rowOf(const std::string& name) const
    {
        QAbstractItemModel* model = pane->tagsTable()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString().toStdString() == name)
                return row;
        return -1;
    }

    // Clicks the rows as a user does, the first alone, the others with Ctrl.
    void clickRows(const std::vector<std::string>& names)
    {
        QTableView* table = pane->tagsTable();
        // The plain first click replaces an earlier selection, and the Ctrl clicks add to it. For
        // {"Films", "Songs"} the first row is clicked alone and the second with Ctrl, which leaves
        // both selected.
        for (size_t i = 0; i < names.size(); ++i) {
            const int row = rowOf(names[i]);
            ASSERT_GE(row, 0) << names[i];
            // visualRect() gives viewport coordinates, which is why the click is sent to the
            // viewport and not to the table.
            const QRect cell = table->visualRect(table->model()->index(row, 0));
            QTest::mouseClick(table->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                              cell.center());
        }
    }

    // Replaces the name field's text with the keyboard; Return ends the editing when asked.
    void typeName(const QString& text, bool finish)
    {
        // The old text is selected and deleted before typing, so an empty text also works: the
        // field is then left empty.
        QLineEdit* field = pane->nameField();
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        // A tab, a line break or NUL cannot be typed into the field, only pasted.
        const bool printable = std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
        // Blanks count as printable and are typed. An empty text passes the check as well and
        // sends no keys.
        if (printable) {
            QTest::keyClicks(field, text);
        } else {
            QGuiApplication::clipboard()->setText(text);
            QTest::keySequence(field, QKeySequence::Paste);
        }
        // Without Return the text stays pending in the field, which is the state the tests for
        // leaving, closing and Escape start from.
        if (finish)
            QTest::keyClick(field, Qt::Key_Return);
    }

    // Returns the main texts of the alerts in the order they were shown, so one comparison checks
    // both their number and their wording.
    std::vector<QString> alertMessages() const
    {
        std::vector<QString> messages;
        for (const FakeAlertPresenter::Shown& shown : alerts.shown)
            messages.push_back(shown.request.messageText);
        return messages;
    }

    // The order of the members matters: downloads is made from dir, and destruction runs
    // backwards, so the pane goes before the tagger, the tagger before its context, and the
    // temporary folder last.
    TestSupport::TempDir dir{"tagspane"};
    const std::string downloads = dir.makeDir("Downloads");
    std::unique_ptr<Platform::ObjectContext> context;
    std::unique_ptr<KavoTagger> tagger;
    PreferencesSeams seams;
    std::vector<std::string> addedFrom;
    std::vector<std::pair<std::string, int64_t>> events;
    std::set<std::string> music;
    // The counter runs on over several openings, so tests compare it with the value it had just
    // before the step they check.
    int tagUpdates = 0;
    std::unique_ptr<TagsPrefControll> pane;
};

TEST_F(TagsPane, ANewTagIsNamedInTheListAndGetsAFolderOfItsOwn)
{
    // These folders are the obstacles for the cases below. For "Films" the folder Films is taken,
    // even though it is stored with a slash at the end, and Films1 is taken too, so the new tag
    // gets Films2. For "Books" one folder is in the way and the result is Books1.
    addTag("Old", downloads + "/Books");
    addTag("Films old", downloads + "/Films/");
    addTag("Films older", downloads + "/Films1");
    const struct {
        const char* name;
        QString typed;
        const char* expectedName; // null: the generated name stays
        std::string expectedFolder;
        bool duplicateAlert;
        bool noNameAlert = false;
    } cases[] = {
        {"folder of another tag", "Books", "Books", downloads + "/Books1", false},
        {"folders of two other tags", "Films", "Films", downloads + "/Films2", false},
        {"free folder", "Papers", "Papers", downloads + "/Papers", false},
        {"name of another tag", "Old", nullptr, downloads, true},
        {"refused name", "a/b", nullptr, downloads, false},
        {"blanks only", "  ", nullptr, downloads, false, true},
    };
    // The three names that are not accepted leave the generated name in place and the tag's folder
    // at the downloads folder itself. They differ in the alert: a taken name and a blank one show
    // one each, while "a/b" is dropped silently.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open());
        alerts.shown.clear();
        addedFrom.clear();
        const int updatesBefore = tagUpdates;
        // Button 0 adds a tag, and button 1, used in the removal test, deletes the selection.
        QTest::mouseClick(pane->tagButton(0), Qt::LeftButton);

        const RVTag::Ptr added = pane->tag();
        ASSERT_TRUE(added);
        const std::string generated = added->name().value_or("");
        EXPECT_TRUE(added->isNew());
        EXPECT_TRUE(pane->newTagEditing());
        EXPECT_EQ(addedFrom, std::vector<std::string>{"Preferences"});
        EXPECT_EQ(tagUpdates, updatesBefore + 1);
        // Adding a tag opens an editor in its row and gives it the focus. The generated name is
        // selected there, so the typed keys replace it instead of being appended.
        QWidget* editor = QApplication::focusWidget();
        ASSERT_TRUE(qobject_cast<QLineEdit*>(editor));
        EXPECT_EQ(qobject_cast<QLineEdit*>(editor)->selectedText().toStdString(), generated);

        QTest::keyClicks(editor, c.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        // The list takes an edit in a later pass of the loop.
        EXPECT_TRUE(waitUntil([&] { return !pane->newTagEditing(); }));
        // The tag stops being new once the naming is over, even when the typed name was not
        // accepted.
        EXPECT_FALSE(added->isNew());
        EXPECT_EQ(added->name(), c.expectedName ? c.expectedName : generated);
        EXPECT_EQ(pane->nameField()->text().toStdString(), added->name().value_or(""));
        EXPECT_EQ(added->path(), c.expectedFolder);
        EXPECT_TRUE(fs::is_directory(c.expectedFolder));
        // The condition covers both flags before the choice is made: one alert if either is set,
        // otherwise none.
        EXPECT_EQ(alertMessages().size(), c.duplicateAlert || c.noNameAlert ? 1u : 0u);
        if (c.noNameAlert) {
            EXPECT_EQ(alertMessages(), std::vector<QString>{Localized::text("msgfieldNameIsEmpty")});
        }
        if (c.duplicateAlert) {
            EXPECT_EQ(alerts.shown[0].request.messageText, Localized::text("infoCreateTag"));
            EXPECT_EQ(alerts.shown[0].request.informativeText, Localized::textWithArguments("msgCreateTag", {c.typed}));
        }
        pane.reset();
    }
}

// Runs twelve names through three ways of ending an edit, 36 openings in all. The limits show in
// pairs: 250 characters are taken and 251 are not, a comma is refused at the start but not at the
// end, "." is refused but ".x" is not, and "spare" may stand beside "Spare" because upper and
// lower case differ.
TEST_F(TagsPane, NamesTheNameFieldRefusesAndTakes)
{
    addTag("Spare", downloads + "/Spare");
    const RVTag::Ptr edited = addTag("Edited", downloads + "/Edited");
    const QString longest(250, u'n');
    const struct {
        QString typed;
        bool taken;
    } cases[] = {
        {"..", false},  {".", false},  {" ", false},     {":", false},
        {"a/b", false}, {",x", false}, {"Spare", false}, {longest + u'n', false},
        {".x", true},   {"x,", true},  {longest, true},  {"spare", true},
    };
    // Return in the field, another row chosen, and the window closed all store a name the same way.
    enum Route { Return, OtherRow, Close };
    for (const auto& c : cases) {
        for (Route route : {Return, OtherRow, Close}) {
            // Cutting the name to 20 characters keeps the trace readable for the 250 character
            // cases.
            SCOPED_TRACE(c.typed.left(20).toStdString() + " route " + std::to_string(route));
            // A name accepted in the run before has renamed the tag. It needs its old name again
            // before the pane opens, or clickRows() would not find the row.
            edited->setName("Edited");
            ASSERT_NO_FATAL_FAILURE(open());
            ASSERT_NO_FATAL_FAILURE(clickRows({"Edited"}));
            ASSERT_EQ(pane->tag(), edited);
            // Return is pressed on the first route alone. On the other two the text is still
            // pending when the row changes or the window closes, and that step has to store it.
            typeName(c.typed, route == Return);
            if (route == OtherRow) {
                ASSERT_NO_FATAL_FAILURE(clickRows({"Spare"}));
            }
            if (route == Close)
                pane->windowWillClose();
            EXPECT_EQ(edited->name(), c.taken ? c.typed.toStdString() : "Edited");
            pane.reset();
        }
    }
}

// Leaving with a bad name still typed must be held back once. validateBeforeLeaving() returns
// false, shows one alert and puts the stored name back, so the second call finds a good name and
// returns true.
TEST_F(TagsPane, AnEmptyBlankControlOrTakenNameKeepsTheWindowOnThePane)
{
    addTag("Spare", downloads + "/Spare");
    const RVTag::Ptr edited = addTag("Edited", downloads + "/Edited");
    // A lone tab counts as blank and gets the message for an empty name, while a line break or NUL
    // between letters gets the one for an invalid name. The NUL is joined on as a QChar because a
    // plain C string would end there.
    const struct {
        const char* name;
        QString typed;
        QString message, information, button;
    } cases[] = {
        {"empty", "", Localized::text("msgfieldNameIsEmpty"), Localized::text("infofieldNameIsEmpty"),
         Localized::text("CancelButton")},
        {"taken", "Spare", Localized::text("infoCreateTag"), Localized::textWithArguments("msgCreateTag", {"Spare"}),
         Localized::text("OKButton")},
        {"two blanks", "  ", Localized::text("msgfieldNameIsEmpty"), Localized::text("infofieldNameIsEmpty"),
         Localized::text("CancelButton")},
        {"a tab", "\t", Localized::text("msgfieldNameIsEmpty"), Localized::text("infofieldNameIsEmpty"),
         Localized::text("CancelButton")},
        {"a line break", "Music\nVideo", Localized::text("msgfieldNameIsInvalid"),
         Localized::text("infofieldNameIsInvalid"), Localized::text("CancelButton")},
        {"a NUL", QStringLiteral("Mu") + QChar(0) + QStringLiteral("sic"), Localized::text("msgfieldNameIsInvalid"),
         Localized::text("infofieldNameIsInvalid"), Localized::text("CancelButton")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open());
        ASSERT_NO_FATAL_FAILURE(clickRows({"Edited"}));
        alerts.shown.clear();
        typeName(c.typed, false);
        EXPECT_FALSE(pane->validateBeforeLeaving());
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0].request.messageText, c.message);
        EXPECT_EQ(alerts.shown[0].request.informativeText, c.information);
        // The alert has a single button, so the user is told about the name and is not offered a
        // way to leave with it.
        EXPECT_EQ(alerts.shown[0].request.buttons, QStringList{c.button});
        // The field has the stored name back, so a second try may leave.
        EXPECT_EQ(pane->nameField()->text(), "Edited");
        EXPECT_TRUE(pane->validateBeforeLeaving());
        EXPECT_EQ(edited->name(), "Edited");
        pane.reset();
    }
}

TEST_F(TagsPane, SeveralRowsShowMultipleValuesAndWhetherAnyFeedsTheLibrary)
{
    addTag("Films", downloads + "/Films");
    addTag("Songs", downloads + "/Songs");
    addTag("Notes", downloads + "/Notes");
    // The set is filled before open(), so the pane already finds Songs in the library when rows
    // are selected.
    music = {"Songs"};
    const struct {
        std::vector<std::string> rows;
        Qt::CheckState box;
    } cases[] = {
        {{"Films", "Songs"}, Qt::PartiallyChecked},
        {{"Films", "Notes"}, Qt::Unchecked},
    };
    // With Films and Songs one of two tags feeds the library, so the box is partly checked. With
    // Films and Notes neither does, and it is unchecked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows.back());
        ASSERT_NO_FATAL_FAILURE(open());
        ASSERT_NO_FATAL_FAILURE(clickRows(c.rows));
        // With several rows selected there is no single current tag, so tag() is null and the
        // fields hold a placeholder text.
        EXPECT_FALSE(pane->tag());
        EXPECT_EQ(pane->nameField()->text(), Localized::text("multipleTagValues"));
        EXPECT_EQ(pane->pathField()->text(), Localized::text("multipleTagValues"));
        EXPECT_FALSE(pane->nameField()->isEnabled());
        EXPECT_FALSE(pane->ruleEditor()->isEnabled());
        EXPECT_TRUE(pane->ruleEditor()->conditionItems().empty());
        EXPECT_EQ(pane->iTunesBox()->checkState(), c.box);
        EXPECT_FALSE(pane->iTunesBox()->isEnabled());
        // Closing stores nothing into any of them.
        pane->windowWillClose();
        // The placeholder shown in the path field must not end up as a folder in the tag.
        EXPECT_EQ(tagger->tagWithName("Films", false)->path(), downloads + "/Films");

        ASSERT_NO_FATAL_FAILURE(clickRows({"Songs"}));
        EXPECT_EQ(pane->nameField()->text(), "Songs");
        EXPECT_TRUE(pane->nameField()->isEnabled());
        // Back on one row the box must give up its third state, because a click on a tristate box
        // can pass through the partly checked one.
        EXPECT_FALSE(pane->iTunesBox()->isTristate());
        EXPECT_EQ(pane->iTunesBox()->checkState(), Qt::Checked);
        pane.reset();
    }
}

// The default tag may be part of a selection that is removed, but it survives. Alone it leaves the
// button disabled; together with Films and Notes the button works and takes just those two.
TEST_F(TagsPane, RemovalNeverTakesTheDefaultTag)
{
    addTag("Films", downloads + "/Films");
    addTag("Notes", downloads + "/Notes");
    // The pointer is kept to show afterwards that the same tag is still the default, not a new one
    // made in its place.
    const RVTag::Ptr fallback = tagger->defaultTag();
    ASSERT_TRUE(fallback);
    const std::string fallbackName = fallback->name().value_or("");
    ASSERT_NO_FATAL_FAILURE(open());

    ASSERT_NO_FATAL_FAILURE(clickRows({fallbackName}));
    EXPECT_FALSE(pane->tagButton(1)->isEnabled());
    ASSERT_NO_FATAL_FAILURE(clickRows({"Films"}));
    EXPECT_TRUE(pane->tagButton(1)->isEnabled());

    ASSERT_NO_FATAL_FAILURE(clickRows({fallbackName, "Films", "Notes"}));
    EXPECT_TRUE(pane->tagButton(1)->isEnabled());
    const int updatesBefore = tagUpdates;
    QTest::mouseClick(pane->tagButton(1), Qt::LeftButton);

    EXPECT_FALSE(tagger->tagWithName("Films", false));
    EXPECT_FALSE(tagger->tagWithName("Notes", false));
    EXPECT_EQ(tagger->defaultTag(), fallback);
    EXPECT_GE(rowOf(fallbackName), 0);
    EXPECT_EQ(rowOf("Films"), -1);
    EXPECT_FALSE(pane->tag());
    // The event reports 3 for the three selected rows, although two tags go. The removal as a
    // whole sends one tagsChanged, not one for each tag.
    EXPECT_EQ(events, (std::vector<std::pair<std::string, int64_t>>{{"DeleteTags", 3}}));
    EXPECT_EQ(tagUpdates, updatesBefore + 1);
}

// Picks a folder for a single tag through the scripted file dialog. An accepted folder appears in
// the field at once and reaches the tag when the pane closes; a refused one leaves the field as it
// was and shows an alert.
TEST_F(TagsPane, AFolderChosenForOneTag)
{
    const RVTag::Ptr edited = addTag("Edited", downloads + "/Edited");
    const std::string chosen = dir.makeDir("Chosen");
    const std::string locked = dir.makeDir("Locked");
    // This is the Downloads folder of the system, not the fixture's own, and it is created in case
    // it does not exist.
    const std::string userDownloads = FindSystemFolder::downloadsDirectory().string();
    fs::create_directories(userDownloads);
    UnwritableFolder unwritable{locked};
    // The check comes before the cases, so where the folder stays writable the whole test is
    // skipped, including the cases that do not need it.
    if (!unwritable.ok())
        GTEST_SKIP() << "the folder cannot be made unwritable here";
    const struct {
        const char* name;
        std::string folder;
        // The two flags are separate because the Downloads folder is accepted without a bookmark,
        // whereas another writable folder gets one.
        bool taken, bookmarked;
    } cases[] = {
        {"writable", chosen, true, true},
        {"the Downloads folder", userDownloads, true, false},
        {"not writable", locked, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left its folder and bookmark on the tag, so both are set back
        // before the pane reads them.
        edited->setPath(downloads + "/Edited");
        edited->setBookmark(std::nullopt);
        ASSERT_NO_FATAL_FAILURE(open());
        ASSERT_NO_FATAL_FAILURE(clickRows({"Edited"}));
        alerts.shown.clear();
        fileDialogs.calls.clear();
        // The script holds the answer the fake dialog will give, and calls records how it was
        // opened, here starting in the tag's present folder.
        fileDialogs.script = {QString::fromStdString(c.folder)};
        QTest::mouseClick(pane->pathButton(), Qt::LeftButton);
        ASSERT_EQ(fileDialogs.calls.size(), 1u);
        EXPECT_EQ(fileDialogs.calls[0].start.toStdString(), downloads + "/Edited");

        const std::string shown = c.taken ? c.folder : downloads + "/Edited";
        EXPECT_EQ(pane->pathField()->text().toStdString(), shown);
        // Bookmarks are looked up by folder path, so one stored by an earlier case does not affect
        // the count for this folder.
        const Dictionary bookmarks = Platform::UserDefaults::standardUserDefaults().dictionaryForKey("bookmarks");
        EXPECT_EQ(bookmarks.count(c.folder), c.bookmarked ? 1u : 0u);
        EXPECT_EQ(edited->bookmark().has_value(), c.bookmarked);
        EXPECT_EQ(alertMessages(),
                  c.taken ? std::vector<QString>{} : std::vector<QString>{Localized::text("msgDONTHavePermission")});
        if (!c.taken) {
            EXPECT_TRUE(alerts.shown[0].request.informativeText.contains(QString::fromStdString(c.folder)));
        }
        // The tag's folder follows when the fields are stored.
        pane->windowWillClose();
        EXPECT_EQ(edited->path(), shown);
        pane.reset();
    }
}

// With several tags selected the chosen folder becomes a parent: each selected tag keeps the last
// part of its path below it. So a/Films becomes Disk/Films, and b/Songs/ becomes Disk/Songs
// despite the slash at its end.
TEST_F(TagsPane, AFolderChosenForSeveralTagsTakesEachTagsFolder)
{
    const RVTag::Ptr films = addTag("Films", dir.pathOf("a/Films"));
    const RVTag::Ptr songs = addTag("Songs", dir.pathOf("b/Songs/"));
    const RVTag::Ptr other = addTag("Kept", dir.pathOf("c/Kept"));
    const std::string disk = dir.makeDir("Disk");
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(clickRows({"Films", "Songs"}));

    fileDialogs.script = {QString::fromStdString(disk)};
    QTest::mouseClick(pane->pathButton(), Qt::LeftButton);
    // Unlike the folder of a single tag, these paths are set and the folders made at once, without
    // waiting for windowWillClose().
    EXPECT_EQ(films->path(), disk + "/Films");
    EXPECT_EQ(songs->path(), disk + "/Songs");
    EXPECT_TRUE(fs::is_directory(disk + "/Films"));
    EXPECT_TRUE(fs::is_directory(disk + "/Songs"));
    EXPECT_EQ(other->path(), dir.pathOf("c/Kept"));
    // The bookmark is for the chosen parent folder, not for the folders made inside it.
    EXPECT_EQ(Platform::UserDefaults::standardUserDefaults().dictionaryForKey("bookmarks").count(disk), 1u);

    // A folder that is a tag's own is no place for the others.
    fileDialogs.script = {QString::fromStdString(dir.pathOf("c/Kept"))};
    // Films and Songs are still selected, and the folder now chosen belongs to Kept. Neither path
    // may change and no Films folder may appear inside it.
    QTest::mouseClick(pane->pathButton(), Qt::LeftButton);
    EXPECT_EQ(films->path(), disk + "/Films");
    EXPECT_FALSE(fs::exists(dir.pathOf("c/Kept/Films")));
}

// Reads the rule from the tag straight after Return, with the pane still open, so an edit must not
// depend on the pane being closed or its settings stored.
TEST_F(TagsPane, RuleEditsReachTheTagAtOnce)
{
    addTag("Spare", downloads + "/Spare");
    const RVTag::Ptr edited = addTag("Edited", downloads + "/Edited");
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(clickRows({"Edited"}));
    ASSERT_TRUE(pane->ruleEditor()->conditionItems().empty());

    QTest::mouseClick(pane->ruleEditor()->firstItem()->addRules(), Qt::LeftButton);
    ASSERT_EQ(pane->ruleEditor()->conditionItems().size(), 1u);
    QWidget* value = pane->ruleEditor()->conditionItems().front()->valueControls().at(0);
    QTest::keyClicks(value, "report");
    QTest::keyClick(value, Qt::Key_Return);
    const std::optional<Dictionary> rule = edited->autoFilter();
    ASSERT_TRUE(rule);
    // The conditions are an array below predicate and predicateItems, with the typed text under
    // value in each row.
    const Array rows = Platform::Value(*rule)["predicate"]["predicateItems"].toArray();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["value"], Platform::Value("report"));

    // Shown again, the rule is the one stored; removing its only row clears it.
    ASSERT_NO_FATAL_FAILURE(clickRows({"Spare"}));
    ASSERT_NO_FATAL_FAILURE(clickRows({"Edited"}));
    ASSERT_EQ(pane->ruleEditor()->conditionItems().size(), 1u);
    QTest::mouseClick(pane->ruleEditor()->conditionItems().front()->removeRules(), Qt::LeftButton);
    // Without rows the tag has no rule at all, rather than a stored rule with an empty list.
    EXPECT_FALSE(edited->autoFilter());
}

// A stored rule holding more than a rule may is shown as refused, with no rows, and stays stored until a rule is
// written in its place; a rule up to the bounds shows whole. The editor takes no longer text and no more rows.
TEST_F(TagsPane, ARuleOverTheBoundsIsShownRefusedAndTheEditorKeepsWithinThem)
{
    // Builds a rule in the stored form, with one condition that the url contains the text, so a
    // length the editor would not accept can be put into a tag directly.
    const auto textRule = [](const std::string& text) {
        return Dictionary{
            {"predicate",
             Dictionary{{"firstItem", "Any"},
                        {"predicateItems",
                         Array{Dictionary{{"compare_object", "url"}, {"compareType", "contain"}, {"value", text}}}}}}};
    };
    // The text is plain ASCII, so its length in bytes equals its length in characters and can be
    // compared with the field's text later.
    const std::string longest(RuleBounds::longestText, 'n');
    const RVTag::Ptr within = addTag("Within", downloads + "/Within");
    within->setAutoFilter(textRule(longest));
    const RVTag::Ptr over = addTag("Over", downloads + "/Over");
    over->setAutoFilter(textRule(longest + "n"));
    tagger->save();
    // The raw stored data is kept for comparison, since merely showing a refused rule and moving
    // to another row must leave it unchanged.
    const std::optional<Platform::Data> stored = over->autoFilterData();
    ASSERT_NO_FATAL_FAILURE(open());
    RVPredicateEditor* editor = pane->ruleEditor();

    ASSERT_NO_FATAL_FAILURE(clickRows({"Over"}));
    EXPECT_TRUE(pane->ruleRefusedLabel()->isVisible());
    EXPECT_EQ(pane->ruleRefusedLabel()->text(), Localized::text("tagRuleRefused"));
    EXPECT_TRUE(editor->conditionItems().empty());
    // A text of exactly longestText characters is still within the bound, so it shows without the
    // notice and uncut.
    ASSERT_NO_FATAL_FAILURE(clickRows({"Within"}));
    EXPECT_FALSE(pane->ruleRefusedLabel()->isVisible());
    ASSERT_EQ(editor->conditionItems().size(), 1u);
    EXPECT_EQ(qobject_cast<QLineEdit*>(editor->conditionItems().front()->valueControls().at(0))->text().toStdString(),
              longest);
    EXPECT_EQ(over->autoFilterData(), stored);

    // A text pasted over the bound is cut to it; the rule written takes the refused one's place.
    ASSERT_NO_FATAL_FAILURE(clickRows({"Over"}));
    QTest::mouseClick(editor->firstItem()->addRules(), Qt::LeftButton);
    ASSERT_EQ(editor->conditionItems().size(), 1u);
    auto* value = qobject_cast<QLineEdit*>(editor->conditionItems().front()->valueControls().at(0));
    ASSERT_TRUE(value);
    value->setFocus();
    // The clipboard holds four characters more than allowed, and the field must drop exactly
    // those.
    QGuiApplication::clipboard()->setText(QString::fromStdString(longest + "nnnn"));
    QTest::keySequence(value, QKeySequence::Paste);
    QTest::keyClick(value, Qt::Key_Return);
    EXPECT_EQ(value->text().size(), RuleBounds::longestText);
    EXPECT_FALSE(pane->ruleRefusedLabel()->isVisible());
    const std::optional<Dictionary> written = over->autoFilter();
    ASSERT_TRUE(written);
    const Array rows = Platform::Value(*written)["predicate"]["predicateItems"].toArray();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["value"], Platform::Value(longest));

    // Rows are added up to the bound and no further.
    for (size_t added = 1; added <= RuleBounds::mostRows; ++added)
        QTest::mouseClick(editor->firstItem()->addRules(), Qt::LeftButton);
    // One row was there already, so mostRows clicks would make mostRows + 1 rows. The last click
    // must therefore add nothing.
    EXPECT_EQ(editor->conditionItems().size(), RuleBounds::mostRows);
}

TEST_F(TagsPane, TheLibraryBoxSwitchesTheSelectedTag)
{
    addTag("Songs", downloads + "/Songs");
    const RVTag::Ptr plain = addTag("Plain", downloads + "/Plain");
    // With its iTunes flag off, the tag leaves the box disabled even when it is selected alone.
    plain->setITunes(false);
    ASSERT_NO_FATAL_FAILURE(open());

    ASSERT_NO_FATAL_FAILURE(clickRows({"Plain"}));
    EXPECT_FALSE(pane->iTunesBox()->isEnabled());
    ASSERT_NO_FATAL_FAILURE(clickRows({"Songs"}));
    ASSERT_TRUE(pane->iTunesBox()->isEnabled());
    EXPECT_EQ(pane->iTunesBox()->checkState(), Qt::Unchecked);
    // The library starts empty, so three clicks switch the tag on, off and on again, and closing
    // the pane must then leave the set as it is.
    const std::set<std::string> expected[] = {{"Songs"}, {}, {"Songs"}};
    for (const std::set<std::string>& after : expected) {
        QTest::mouseClick(pane->iTunesBox(), Qt::LeftButton);
        EXPECT_EQ(music, after);
    }
    pane->windowWillClose();
    EXPECT_EQ(music, std::set<std::string>{"Songs"});
}

// Covers two ways to give up typed text: Escape in the name field, and completeEditing() while a
// new tag is being named in the list. In both the stored name stays, also after closing.
TEST_F(TagsPane, EscapeAndCancelDropWhatIsTyped)
{
    const RVTag::Ptr edited = addTag("Edited", downloads + "/Edited");
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(clickRows({"Edited"}));
    typeName("Changed", false);
    QTest::keyClick(pane->nameField(), Qt::Key_Escape);
    EXPECT_EQ(pane->nameField()->text(), "Edited");
    pane->windowWillClose();
    EXPECT_EQ(edited->name(), "Edited");

    // The window's cancel ends the naming of a new tag first, without taking the text.
    QTest::mouseClick(pane->tagButton(0), Qt::LeftButton);
    const RVTag::Ptr added = pane->tag();
    ASSERT_TRUE(added && pane->newTagEditing());
    const std::optional<std::string> generated = added->name();
    // An index widget on the cell shows that the editor is really open, which makes its
    // disappearance further down a meaningful check.
    ASSERT_TRUE(pane->tagsTable()->indexWidget(pane->tagsTable()->model()->index(rowOf(generated.value_or("")), 0)));
    QTest::keyClicks(QApplication::focusWidget(), "Drafts");
    // The result tells whether the window may go on: false while there was a naming to end, true
    // on the later call when nothing is being edited.
    EXPECT_FALSE(pane->completeEditing());
    EXPECT_FALSE(pane->newTagEditing());
    const QModelIndex cell = pane->tagsTable()->model()->index(rowOf(generated.value_or("")), 0);
    // The editor widget may outlive the call that ends the editing, so the test waits for it to
    // go.
    EXPECT_TRUE(waitUntil([&] { return !pane->tagsTable()->indexWidget(cell); }));
    EXPECT_EQ(added->name(), generated);
    EXPECT_TRUE(pane->completeEditing());
}

// Needs no pane or store, hence the plain TEST. The comparison relies on a key without a text
// coming back as the key itself.
TEST(TagsPaneTexts, EveryKeyThePaneShowsHasAText)
{
    for (const char* key :
         {"hdTag", "hdFolder", "prefTagOptions", "iTunesIntegration", "multipleTagValues", "msgfieldNameIsEmpty",
          "infofieldNameIsEmpty", "msgfieldNameIsInvalid", "infofieldNameIsInvalid", "msgfieldPathIsEmpy",
          "infofieldPathIsEmpty", "infoCreateTag", "msgCreateTag", "msgDONTHavePermission", "infoDONTHavePermission",
          "OKButton", "CancelButton", "NewTagTemplate", "tagRuleRefused"}) {
        SCOPED_TRACE(key);
        EXPECT_NE(Localized::text(key), QString::fromLatin1(key));
    }
}

// Destroying a pane whose field has the focus can make the field finish its editing. The typed
// name belongs to another tag, so an attempt to store it would give itself away with an alert.
TEST_F(TagsPane, APaneGoingAwayWithANameStillTypedCallsNothing)
{
    addTag("Spare", downloads + "/Spare");
    const RVTag::Ptr edited = addTag("Edited", downloads + "/Edited");
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(clickRows({"Edited"}));
    typeName("Spare", false);
    // Without the focus in the field the test would pass without trying the case it is meant for.
    ASSERT_TRUE(pane->nameField()->hasFocus());
    alerts.shown.clear();
    pane.reset();
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(edited->name(), "Edited");
}

// Calls setupSettings() a second time on the same pane after a tag has gone. The list must be read
// anew, the selection fall on the first tag, and the name typed for the removed tag be forgotten.
TEST_F(TagsPane, EachOpeningListsTheTagsAsTheyAreNow)
{
    addTag("Spare", downloads + "/Spare");
    const RVTag::Ptr gone = addTag("Gone", downloads + "/Gone");
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(clickRows({"Gone"}));
    typeName("Renamed", false);

    // Removed from the main window while the pane was kept for the next opening.
    ASSERT_TRUE(tagger->removeTag(gone));
    pane->setupSettings(Dictionary{{"DefaultDownloadDirectory", downloads}});
    EXPECT_EQ(rowOf("Gone"), -1);
    EXPECT_GE(rowOf("Spare"), 0);
    ASSERT_TRUE(pane->tag());
    EXPECT_EQ(pane->tag(), tagger->allTags().front());
    EXPECT_EQ(pane->nameField()->text().toStdString(), pane->tag()->name().value_or(""));
    pane->windowWillClose();
    // The pending text must not be stored on closing, neither for the removed tag nor for the one
    // now selected in its place.
    EXPECT_FALSE(tagger->tagWithName("Renamed", false));
}

} // namespace
