// Attribute values, fetches, relationships and change notices of the object store.
#include <gtest/gtest.h>

#include <limits>

#include "ObjectStoreTestModel.h"
#include "support/TempDir.h"

using namespace Platform;
using ObjectStoreTest::Download;
using ObjectStoreTest::openStore;

namespace {

// Reads one attribute of each object as text, in the order given. The "-" stands in where there is
// no value, so an object lacking the attribute still takes its place in the result. Labels have no
// title and are read with the key "name".
std::vector<std::string> titles(const std::vector<ManagedObject::Ptr>& objects, const char* key = "title")
{
    std::vector<std::string> out;
    for (auto& object : objects)
        out.push_back(object->value(key).toString("-"));
    return out;
}

// The object is only inserted here; it reaches the file when the caller saves the context.
ManagedObject::Ptr newDownload(ObjectContext& context, const std::string& title)
{
    auto object = context.insertNewObject("Download");
    object->setValue("title", title);
    return object;
}

// Each case gets an object of its own with a single attribute set. The store is then closed and
// opened again, so the values compared are those read from the file.
TEST(ObjectStore, EveryAttributeTypeSurvivesAReopenAndAbsentStaysAbsent)
{
    struct Case {
        const char* attribute;
        Value given;
        Value stored;
    };
    // The odd 123 milliseconds are there to show a store that keeps whole seconds only.
    const Date when{std::chrono::milliseconds(1702468800123)};
    // Given and stored differ where the attribute converts: 0 becomes false in a flag, 7.0 becomes
    // the integer 7 in size, and 3 becomes 3.0 in ratio. The attribute misc keeps the kind of
    // number it was given. An empty string and empty data must come back as present values, not as
    // absent ones.
    const Case cases[] = {
        {"flag", true, true},
        {"flag", 0, false},
        {"small", -32768, int64_t(-32768)},
        {"count", 0, int64_t(0)},
        {"size", int64_t(-5'000'000'000), int64_t(-5'000'000'000)},
        {"size", 7.0, int64_t(7)},
        {"threads", 255, uint64_t(255)},
        {"ident", 4294967295u, uint64_t(4294967295u)},
        {"ratio", 0.25, 0.25},
        {"ratio", 3, 3.0},
        {"misc", 3, int64_t(3)},
        {"misc", 2.5, 2.5},
        {"title", "", ""},
        {"title", "na\xC3\xAFve \xE2\x9C\x93", "na\xC3\xAFve \xE2\x9C\x93"},
        {"created", when, when},
        {"blob", Data{}, Data{}},
        {"blob", Data{0, 1, 255}, Data{0, 1, 255}},
    };
    TestSupport::TempDir dir;
    const std::string file = dir.pathOf("store.sqlite");
    {
        auto context = openStore(file);
        ASSERT_TRUE(context);
        for (auto& c : cases)
            ASSERT_TRUE(context->insertNewObject("Download")->setValue(c.attribute, c.given)) << c.attribute;
        std::string error;
        ASSERT_TRUE(context->save(&error)) << error;
    }
    auto context = openStore(file);
    ASSERT_TRUE(context);
    auto objects = context->fetch("Download");
    ASSERT_EQ(objects.size(), std::size(cases));
    // Objects are paired with cases by index alone. This relies on an unsorted fetch returning
    // them in the order they were inserted.
    for (size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].attribute) + " #" + std::to_string(i));
        for (auto& attribute : objects[i]->entity().attributes()) {
            const Value& value = objects[i]->value(attribute.name);
            // Attributes nobody set must read as absent, so a zero or an empty string in their
            // place is a failure.
            if (attribute.name != cases[i].attribute) {
                EXPECT_TRUE(value.isAbsent()) << attribute.name;
                continue;
            }
            EXPECT_EQ(value, cases[i].stored);
            // Type and signedness are checked besides equality, so that 255 in threads must return
            // as an unsigned integer and 3 in ratio as a floating-point number.
            EXPECT_EQ(value.type(), cases[i].stored.type());
            EXPECT_EQ(value.isUnsigned(), cases[i].stored.isUnsigned());
        }
    }
}

TEST(ObjectStore, RefusesValuesTheAttributeCannotHold)
{
    struct Case {
        const char* attribute;
        Value value;
    };
    // Several values lie one step past a limit: 32768 for small, 256 for threads and 4294967296
    // for ident, whose largest accepted neighbours are stored in the test above or fit the same
    // width. The others have the wrong kind, such as 1.5 or the text "7" for count. No text is
    // parsed into a number, flag, date or data.
    const Case cases[] = {
        {"small", 32768},
        {"count", 1.5},
        {"count", "7"},
        {"size", std::numeric_limits<uint64_t>::max()},
        {"threads", 256},
        {"threads", -1},
        {"ident", -1},
        {"ident", int64_t(4294967296)},
        {"flag", "yes"},
        {"misc", "x"},
        {"title", 7},
        {"created", "2023-12-13"},
        {"blob", "bytes"},
        {"noSuchAttribute", 1},
    };
    TestSupport::TempDir dir;
    auto context = openStore(dir.pathOf("store.sqlite"));
    ASSERT_TRUE(context);
    auto object = context->insertNewObject("Download");
    // Saving the insert first leaves the context without changes, so the last check can only be
    // upset by one of the refused values.
    ASSERT_TRUE(context->save());
    int notices = 0;
    // A null object and an empty key subscribe to every object and every key, so a notice sent for
    // any refused value would be counted.
    context->addObserver(nullptr, "", [&](ManagedObject&, std::string_view) { ++notices; });
    for (auto& c : cases) {
        EXPECT_FALSE(object->setValue(c.attribute, c.value)) << c.attribute;
        // For noSuchAttribute this also shows that reading an unknown attribute yields an absent
        // value instead of throwing.
        EXPECT_TRUE(object->value(c.attribute).isAbsent()) << c.attribute;
    }
    EXPECT_EQ(notices, 0);
    EXPECT_FALSE(context->hasChanges());
}

TEST(ObjectStore, FetchesIncludeSubEntitiesAndUnsavedInsertsButNotDeletedObjects)
{
    TestSupport::TempDir dir;
    auto context = openStore(dir.pathOf("store.sqlite"));
    ASSERT_TRUE(context);
    newDownload(*context, "d1");
    auto d2 = newDownload(*context, "d2");
    newDownload(*context, "d3")->setValue("count", 3);
    context->insertNewObject("Torrent")->setValue("title", "t");
    ASSERT_TRUE(context->save());
    // From here the context holds a mix: d1, d2, d3 and t were saved, d4 is an unsaved insert and
    // d2 a deletion not yet saved. The fetches below must reflect all of it without another save.
    newDownload(*context, "d4")->setValue("count", 4);
    context->deleteObject(d2);

    EXPECT_EQ(titles(context->fetch("Item")), (std::vector<std::string>{"d1", "d3", "t", "d4"}));
    EXPECT_EQ(titles(context->fetch("Download")), (std::vector<std::string>{"d1", "d3", "d4"}));
    EXPECT_EQ(titles(context->fetch("Torrent")), (std::vector<std::string>{"t"}));
    // The filter also sees objects without a count. For d1 and t the absent value converts to a
    // number not above 2, so they drop out, while 3 and 4 pass.
    EXPECT_EQ(titles(context->fetch("Item", [](const ManagedObject& o) { return o.value("count").toInt64() > 2; })),
              (std::vector<std::string>{"d3", "d4"}));
    // Four items are alive, but the typed fetch returns only those that are of the C++ class asked
    // for, which leaves out the torrent.
    EXPECT_EQ(context->fetch<Download>("Item").size(), 3u);
    EXPECT_TRUE(context->fetch("Label").empty());
    // An entity that is known but has no objects gives an empty result, as Label does above; an
    // unknown name throws. Item can be fetched to reach its sub-entities, yet no object can be
    // inserted as a plain Item.
    EXPECT_THROW(context->fetch("Nothing"), std::invalid_argument);
    EXPECT_THROW(context->insertNewObject("Item"), std::invalid_argument);
}

TEST(ObjectStore, SortsByKeysWithAbsentFirstAndTiesInInsertionOrder)
{
    struct Label {
        Value name;
        int rank;
    };
    const Label labels[] = {{"b", 2}, {"A", 5}, {Value(), 1}, {"a", 3}, {"C", 5}, {"B", 4}};
    struct Case {
        std::vector<SortDescriptor> sort;
        std::vector<int> order;
    };
    // The first flag of a descriptor means ascending, the second ignoring case. By name alone
    // capitals come before small letters: absent, A, B, C, a, b. Ignoring case, "b" (0) and "B"
    // (5) tie and keep insertion order, until rank descending as second key puts 5 (rank 4) before
    // 0 (rank 2). Descending order moves the absent name to the end but does not turn ties round.
    const Case cases[] = {
        {{{"name"}}, {2, 1, 5, 4, 3, 0}},
        {{{"name", true, true}}, {2, 1, 3, 0, 5, 4}},
        {{{"name", true, true}, {"rank", false}}, {2, 1, 3, 5, 0, 4}},
        {{{"name", false, true}}, {4, 0, 5, 1, 3, 2}},
        {{{"rank", false}}, {1, 4, 5, 3, 0, 2}},
        {{{"rank"}}, {2, 0, 3, 5, 1, 4}},
    };
    TestSupport::TempDir dir;
    auto context = openStore(dir.pathOf("store.sqlite"));
    ASSERT_TRUE(context);
    for (int i = 0; i < int(std::size(labels)); ++i) {
        auto label = context->insertNewObject("Label");
        label->setValue("name", labels[i].name);
        label->setValue("rank", labels[i].rank);
    }
    // Rank 5 occurs twice, so an object is recognised by name and rank together. A result of -1,
    // for an object matching no label, would fail the comparison of orders.
    auto indexOf = [&](const ManagedObject::Ptr& object) {
        for (int i = 0; i < int(std::size(labels)); ++i)
            if (object->value("name") == labels[i].name && object->value("rank").toInt64() == labels[i].rank)
                return i;
        return -1;
    };
    for (size_t c = 0; c < std::size(cases); ++c) {
        std::vector<int> order;
        // Nothing has been saved in this test, so the sort works on pending inserts alone. The
        // empty second argument means no filter.
        for (auto& object : context->fetch("Label", {}, cases[c].sort))
            order.push_back(indexOf(object));
        EXPECT_EQ(order, cases[c].order) << "case " << c;
    }
}

TEST(ObjectStore, ManyToManyIsKeptOnBothSidesInInsertionOrderAcrossReopen)
{
    TestSupport::TempDir dir;
    const std::string file = dir.pathOf("store.sqlite");
    {
        auto context = openStore(file);
        ASSERT_TRUE(context);
        auto d1 = newDownload(*context, "d1");
        auto d2 = newDownload(*context, "d2");
        auto a = context->insertNewObject("Label");
        a->setValue("name", "a");
        auto b = context->insertNewObject("Label");
        b->setValue("name", "b");
        // Added against primary-key order on purpose.
        EXPECT_TRUE(d2->addRelatedObject("labels", b));
        EXPECT_TRUE(d1->addRelatedObject("labels", b));
        // Adding d2 to b above already put d2 into the items of b. The same pair offered from the
        // other side is a duplicate and returns false.
        EXPECT_TRUE(b->addRelatedObject("items", d2) == false);   // already there, from the other side
        EXPECT_TRUE(a->addRelatedObject("items", d1));
        EXPECT_FALSE(d1->addRelatedObject("labels", d2));        // not a label
        EXPECT_FALSE(d1->addRelatedObject("nothing", a));
        // Label a was inserted before b, so a list ordered by primary key would read a, b. The
        // expected b, a is the order of adding, and each side keeps its own.
        EXPECT_EQ(titles(d1->relatedObjects("labels"), "name"), (std::vector<std::string>{"b", "a"}));
        EXPECT_EQ(titles(b->relatedObjects("items")), (std::vector<std::string>{"d2", "d1"}));
        ASSERT_TRUE(context->save());
    }
    {
        auto context = openStore(file);
        ASSERT_TRUE(context);
        // Objects come back in insertion order, so downloads[0] is d1, downloads[1] is d2,
        // labels[0] is a and labels[1] is b.
        auto downloads = context->fetch("Download");
        auto labels = context->fetch("Label");
        ASSERT_EQ(downloads.size(), 2u);
        ASSERT_EQ(labels.size(), 2u);
        EXPECT_EQ(titles(downloads[0]->relatedObjects("labels"), "name"), (std::vector<std::string>{"b", "a"}));
        EXPECT_EQ(titles(labels[1]->relatedObjects("items")), (std::vector<std::string>{"d2", "d1"}));
        EXPECT_EQ(titles(labels[0]->relatedObjects("items")), (std::vector<std::string>{"d1"}));
        // Removing from one side removes from the other; deleting a label takes it out of every task.
        EXPECT_TRUE(labels[1]->removeRelatedObject("items", downloads[0]));
        EXPECT_FALSE(labels[1]->removeRelatedObject("items", downloads[0]));
        context->deleteObject(labels[0]);
        // Label b left d1 through the removal and a through its deletion, so both ways of
        // shortening the list are needed to make it empty.
        EXPECT_TRUE(downloads[0]->relatedObjects("labels").empty());
        EXPECT_EQ(titles(labels[1]->relatedObjects("items")), (std::vector<std::string>{"d2"}));
        ASSERT_TRUE(context->save());
    }
    // The previous context has gone out of scope by now, so this one reads the removal and the
    // deletion back from the file.
    auto context = openStore(file);
    ASSERT_TRUE(context);
    auto downloads = context->fetch("Download");
    auto labels = context->fetch("Label");
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_TRUE(downloads[0]->relatedObjects("labels").empty());
    EXPECT_EQ(titles(downloads[1]->relatedObjects("labels"), "name"), (std::vector<std::string>{"b"}));
}

TEST(ObjectStore, ObjectsPassedStraightOutOfARelationshipList)
{
    // The argument lives in the very list the call shortens.
    TestSupport::TempDir dir;
    auto context = openStore(dir.pathOf("store.sqlite"));
    ASSERT_TRUE(context);
    auto download = newDownload(*context, "d");
    auto label = context->insertNewObject("Label");
    download->addRelatedObject("labels", label);
    // Dropping the test's own pointer means the relationship list can no longer lean on it to keep
    // the label alive during the removal.
    label.reset();
    EXPECT_TRUE(download->removeRelatedObject("labels", download->relatedObjects("labels")[0]));
    EXPECT_EQ(context->fetch("Label")[0]->relatedObjects("items").size(), 0u);

    download->addRelatedObject("labels", context->fetch("Label")[0]);
    // Deleting the label takes it out of this same list, so the argument's own place vanishes
    // while the call is still working with it.
    context->deleteObject(download->relatedObjects("labels")[0]);
    EXPECT_TRUE(download->relatedObjects("labels").empty());
    EXPECT_TRUE(context->fetch("Label").empty());
}

TEST(ObjectStore, AnnouncesChangesToObserversOfTheObjectAndKey)
{
    TestSupport::TempDir dir;
    auto context = openStore(dir.pathOf("store.sqlite"));
    ASSERT_TRUE(context);
    auto d1 = newDownload(*context, "d1");
    auto d2 = newDownload(*context, "d2");
    auto label = context->insertNewObject("Label");
    // Saved first, because an object that is still a pending insert does not count as updated,
    // which the last two checks ask for.
    ASSERT_TRUE(context->save());

    std::vector<std::string> heard;
    // Builds an observer that notes its own name, the title of the changed object and the key. A
    // label has no title, so the fallback makes its entries read "label.items".
    auto listen = [&](std::string who) {
        return [&heard, who](ManagedObject& object, std::string_view key) {
            heard.push_back(who + ":" + object.value("title").toString("label") + "." + std::string(key));
        };
    };
    context->addObserver(d1.get(), "title", listen("d1.title"));
    auto anyTitle = context->addObserver(nullptr, "title", listen("title"));
    context->addObserver(d1.get(), "", listen("d1"));
    context->addObserver(nullptr, "", listen("all"));

    d1->setValue("title", "d1");   // the same value: still a change
    d2->setValue("count", 1);
    d1->addRelatedObject("labels", label);
    context->removeObserver(anyTitle);
    d2->setValue("title", "d2");
    // Observers are called in the order they were added, so the first change gives four entries.
    // Adding the label announces labels on d1 and then items on the label, which only the observer
    // of everything hears. The last title change reaches no "title" observer, since that one was
    // removed just before.
    EXPECT_EQ(heard, (std::vector<std::string>{"d1.title:d1.title", "title:d1.title", "d1:d1.title", "all:d1.title",
                                               "all:d2.count", "d1:d1.labels", "all:d1.labels",
                                               "all:label.items", "all:d2.title"}));
    EXPECT_TRUE(d1->isUpdated());
    EXPECT_TRUE(label->isUpdated());
}

TEST(ObjectStore, AnObserverMayRemoveItselfWhileBeingCalled)
{
    TestSupport::TempDir dir;
    auto context = openStore(dir.pathOf("store.sqlite"));
    ASSERT_TRUE(context);
    auto d1 = newDownload(*context, "d1");
    int calls = 0;
    ObjectContext::ObserverId id = 0;
    // The id is captured by reference because it is only assigned once addObserver returns, after
    // the callback has been made. A copy would still hold 0 and remove nothing.
    id = context->addObserver(d1.get(), "count", [&](ManagedObject&, std::string_view) {
        ++calls;
        context->removeObserver(id);
    });
    d1->setValue("count", 1);
    // The second change must go unheard, which shows that a removal made during a call takes
    // lasting effect.
    d1->setValue("count", 2);
    EXPECT_EQ(calls, 1);
}

TEST(ObjectStore, ChangesMadeWhileAwakingFromFetchAreNotCounted)
{
    TestSupport::TempDir dir;
    const std::string file = dir.pathOf("store.sqlite");
    {
        auto context = openStore(file);
        ASSERT_TRUE(context);
        auto object = context->insertNewObject<Download>("Download");
        object->setValue("url", "http://example.org/x");
        // Inserting a new object is not a fetch, so it does not awaken it.
        EXPECT_EQ(object->awakenings, 0);
        ASSERT_TRUE(context->save());
    }
    auto context = openStore(file);
    ASSERT_TRUE(context);
    auto objects = context->fetch<Download>("Download");
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->awakenings, 1);
    EXPECT_EQ(objects[0]->value("host"), Value("example.org/x"));
    EXPECT_FALSE(objects[0]->hasChanges());
    EXPECT_FALSE(context->hasChanges());
}

TEST(ObjectStore, ObjectFlagsFollowInsertSaveChangeAndDelete)
{
    TestSupport::TempDir dir;
    const std::string file = dir.pathOf("store.sqlite");
    auto context = openStore(file);
    ASSERT_TRUE(context);
    auto object = newDownload(*context, "x");
    EXPECT_TRUE(object->isInserted());
    EXPECT_FALSE(object->isUpdated());
    EXPECT_TRUE(context->hasChanges());
    ASSERT_TRUE(context->save());
    EXPECT_FALSE(object->hasChanges());
    EXPECT_FALSE(context->hasChanges());
    object->setValue("count", 1);
    EXPECT_TRUE(object->isUpdated());
    ASSERT_TRUE(context->save());
    context->deleteObject(object);
    EXPECT_TRUE(object->isDeleted());
    EXPECT_TRUE(context->fetch("Item").empty());
    // A deleted object keeps its context until the deletion is saved; only then does the pointer
    // become null. Code holding on to such an object must expect both states.
    EXPECT_EQ(object->managedObjectContext(), context.get());
    ASSERT_TRUE(context->save());
    EXPECT_EQ(object->managedObjectContext(), nullptr);
    // The old context is destroyed before the file is opened again. Assigning the new one directly
    // would call openStore while the old store is still open.
    context.reset();
    context = openStore(file);
    ASSERT_TRUE(context);
    EXPECT_TRUE(context->fetch("Item").empty());
}

TEST(ObjectStore, ModelDeclarationMistakesAreRefused)
{
    using Platform::AttributeType;
    auto model = ObjectStoreTest::makeModel();
    // All the refusals are tried on one model, so each rejected declaration must leave it fit for
    // the next. The first three are a name already taken, a parent that was never declared and a
    // quote inside a name.
    EXPECT_THROW(model->addEntity({"Label", "", false, {}, {}}), std::invalid_argument);
    EXPECT_THROW(model->addEntity({"Orphan", "Missing", false, {}, {}}), std::invalid_argument);
    EXPECT_THROW(model->addEntity({"Bad\"Name", "", false, {}, {}}), std::invalid_argument);
    // The store uses the prefix Z_ for names of its own, such as the column Z_PK and the table
    // Z_Item_labels, so an entity may not begin with it.
    EXPECT_THROW(model->addEntity({"Z_Mine", "", false, {}, {}}), std::invalid_argument);
    // A sibling may not reuse a column of its family, nor a child its parent's attribute.
    EXPECT_THROW(model->addEntity({"Mirror", "Item", false, {{"url", AttributeType::Int32}}, {}}),
                 std::invalid_argument);
    EXPECT_THROW(model->addEntity({"Copy", "Download", false, {{"title", AttributeType::String}}, {}}),
                 std::invalid_argument);
    // Item already has a relationship called labels, so the name is refused even with a new
    // inverse. The next line names a target entity that does not exist.
    EXPECT_THROW(model->addManyToMany("Item", "labels", "Label", "again"), std::invalid_argument);
    EXPECT_THROW(model->addManyToMany("Item", "x", "Nothing", "y"), std::invalid_argument);
}

} // namespace
