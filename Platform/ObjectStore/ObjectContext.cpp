/*
 * Holds the store's objects in memory, in one map per root entity, and answers fetches from there
 * without reading the file. load fills the maps, then the links, then wakes the objects. Later
 * changes gather in _changed, _linkChanges and _numbers until save turns them into one change set,
 * clears them and hands the set to the writer. Observers are called synchronously, found through
 * an index by object and key. A backup is copied in steps and then put in place, by a thread of
 * its own when it was copied in slices.
 */
#include "Platform/ObjectStore/ObjectContext.h"

#include <QString>
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "Platform/ObjectStore/AttributeValue.h"
#include "Platform/ObjectStore/SqliteStore.h"
#include "Platform/ObjectStore/StoreWriter.h"
#include "Platform/PlatformLog.h"

namespace Platform {

namespace {

// Uses only `<`, so numbers, dates and byte data can share it.
int sign(auto a, auto b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareNumbers(const Value& a, const Value& b)
{
    // One real side makes both compare as doubles, so that 2 comes before 2.5.
    if (a.isReal() || b.isReal())
        return sign(a.toDouble(), b.toDouble());
    if (a.isUnsigned() && b.isUnsigned())
        return sign(a.toUInt64(), b.toUInt64());
    if (!a.isUnsigned() && !b.isUnsigned())
        return sign(a.toInt64(), b.toInt64());
    // One signed, one unsigned: a negative one is smaller, otherwise both fit uint64.
    const Value& s = a.isUnsigned() ? b : a;
    // For a signed -1 against an unsigned 5 the order is -1, returned as it is when the signed one
    // is `a`. With the two swapped it is still worked out from the signed side, and the next line
    // flips it to 1.
    int order = s.toInt64() < 0 ? -1 : sign(uint64_t(s.toInt64()), (a.isUnsigned() ? a : b).toUInt64());
    return a.isUnsigned() ? -order : order;
}

// Absent first, then by value; values of different kinds (which one attribute never holds) by kind.
int compareValues(const Value& a, const Value& b)
{
    if (a.isAbsent() || b.isAbsent())
        return sign(!a.isAbsent(), !b.isAbsent());
    if (a.isNumber() && b.isNumber())
        return compareNumbers(a, b);
    if (a.type() != b.type())
        return sign(int(a.type()), int(b.type()));
    // Compares bytes, not a language's alphabet: "Z" comes before "a" unless the descriptor folds
    // case.
    if (a.isString())
        return sign(a.asString()->compare(*b.asString()), 0);
    if (a.isDate())
        return sign(a.toDate(), b.toDate());
    if (a.isData())
        return sign(*a.asData(), *b.asData());
    return 0;
}

Value sortKey(const ManagedObject& object, const SortDescriptor& descriptor)
{
    const Value& value = object.value(descriptor.key);
    if (descriptor.caseInsensitive && value.isString())
        return Value(QString::fromStdString(*value.asString()).toCaseFolded().toStdString());
    return value;
}

// A depth and not a flag, so that nested scopes stay silent until the outermost ends; the
// destructor lowers it even when an exception leaves the scope.
struct Silence {
    int& depth;
    explicit Silence(int& d) : depth(d) { ++depth; }
    ~Silence() { --depth; }
};

} // namespace

StoreOptions StoreOptions::standard()
{
    return {true, "NORMAL", "DELETE"};
}

// Members are initialized in the order the class declares them, so _store must be declared before
// _writer, which is built from it.
ObjectContext::ObjectContext(std::filesystem::path path, std::shared_ptr<const ObjectModel> model,
                             std::unique_ptr<SqliteStore> store)
    : _path(std::move(path)),
      _model(std::move(model)),
      _store(std::move(store)),
      _writer(std::make_unique<StoreWriter>(*_store))
{
}

ObjectContext::~ObjectContext()
{
    settlePlacement();
    // Related objects hold each other; cut the links so that everything is freed.
    for (auto& [root, objects] : _objects)
        for (auto& [key, object] : objects) {
            // A caller may still hold an object after the context is gone; without the pointer,
            // setValue then changes the object alone and announces nothing.
            object->_context = nullptr;
            object->_links.clear();
        }
}

std::unique_ptr<ObjectContext> ObjectContext::open(const std::filesystem::path& file,
                                                   std::shared_ptr<const ObjectModel> model,
                                                   const StoreOptions& options, std::string* error)
{
    if (!model) {
        if (error)
            *error = "no model to open the store with";
        return nullptr;
    }
    auto store = SqliteStore::open(file, *model, options, error);
    if (!store)
        return nullptr;
    std::unique_ptr<ObjectContext> context(new ObjectContext(file, std::move(model), std::move(store)));
    // A context that failed part way is destroyed here, along with the objects it had loaded.
    if (!context->load(error))
        return nullptr;
    return context;
}

bool ObjectContext::load(std::string* error)
{
    for (const EntityDescription* root : _model->entities()) {
        // Subentities share their root's map and its run of keys, so only roots are read.
        if (root->superentity())
            continue;
        std::vector<SqliteStore::ObjectRow> rows;
        int64_t highestKey = 0;
        if (!_store->readObjects(*root, rows, highestKey, error))
            return false;
        _objects[root];
        for (auto& row : rows) {
            auto object = row.entity->makeObject();
            // The values read become the object's before adopt, which then makes none of its own.
            if (object)
                object->_values = std::move(row.values);
            adopt(object, *row.entity, row.primaryKey);
        }
        // With a highest key of 41 the next object gets 42; with no rows and a highest key of 0
        // the first gets 1.
        _nextPrimaryKey[root] = std::max<int64_t>(highestKey, 0) + 1;
    }

    // A key is unique only within its root entity's map, so the kind is checked as well: a key
    // that belongs to a sibling entity counts as not found.
    auto find = [&](const EntityDescription& entity, int64_t key) -> ManagedObject::Ptr {
        auto& objects = _objects[&entity.rootEntity()];
        auto found = objects.find(key);
        return found != objects.end() && found->second->entity().isKindOfEntity(entity) ? found->second : nullptr;
    };
    for (const RelationshipDescription* relationship : _model->linkRelationships()) {
        std::vector<SqliteStore::LinkRow> rows;
        if (!_store->readLinks(*relationship, rows, error))
            return false;
        for (auto& row : rows) {
            auto source = find(*relationship->entity, row.source);
            auto destination = find(*relationship->destination, row.destination);
            // A link to a row that is gone leads nowhere; leave it out.
            if (!source || !destination)
                continue;
            // One row stands for both directions, so each side's list gets the other object, in
            // the order the rows were read.
            source->links(*relationship)->push_back(destination);
            destination->links(*relationship->inverse)->push_back(source);
            source->didLink(*relationship, *destination, true);
            destination->didLink(*relationship->inverse, *source, true);
            // Keeps new links numbered above every link taken in here: after sequences 3 and 9 the
            // next is at least 10.
            _nextLinkSequence = std::max(_nextLinkSequence, row.sequence + 1);
        }
    }

    // Objects wake only once all values and links are in place, so a record can follow its links
    // from awakeFromFetch. What it sets there is not announced, but noteSet still records a value
    // that differs from the file's, and the object's next update writes it.
    Silence silence(_silence);
    for (auto& [root, objects] : _objects)
        for (auto& [key, object] : objects)
            object->awakeFromFetch();
    return true;
}

void ObjectContext::adopt(const ManagedObject::Ptr& object, const EntityDescription& entity, int64_t primaryKey)
{
    if (!object)
        throw std::logic_error("the record class of " + entity.name() + " made no object");
    object->_context = this;
    object->_entity = &entity;
    object->_primaryKey = primaryKey;
    // A newly inserted object gets one absent value per attribute, so that every index
    // attributeIndex returns has a slot.
    if (object->_values.empty())
        object->_values.assign(entity.attributes().size(), Value());
    // Every relationship gets its list now, even if empty: load and link use the result of links()
    // without testing for null.
    for (const RelationshipDescription* relationship : entity.relationships())
        object->_links.push_back({relationship, {}});
    _objects[&entity.rootEntity()][primaryKey] = object;
}

ManagedObject::Ptr ObjectContext::insertNewObject(std::string_view entityName)
{
    const EntityDescription* entity = _model->entity(entityName);
    if (!entity || entity->isAbstract())
        throw std::invalid_argument("cannot insert an object of entity \"" + std::string(entityName) + "\"");
    auto object = entity->makeObject();
    // The key is used up here even if the object is never saved, so this context does not give it
    // out twice.
    adopt(object, *entity, _nextPrimaryKey[&entity->rootEntity()]++);
    object->_inserted = true;
    ++_insertsAndDeletions[&entity->rootEntity()];
    markChanged(*object);
    return object;
}

// By value: the caller's pointer may sit in one of the relationship lists emptied here.
void ObjectContext::deleteObject(ManagedObject::Ptr object)
{
    if (!object || object->_context != this || object->_deleted)
        return;
    // Links are cut while _deleted is still false, because link() refuses deleted objects. The
    // copy is needed since link() erases from the very list being walked.
    for (auto& link : object->_links)
        for (auto related : std::vector(link.objects))
            this->link(*object, *link.relationship, related, false);
    object->_deleted = true;
    ++_insertsAndDeletions[&object->entity().rootEntity()];
    // An object the store already has stays in its map, hidden from fetch, until save has noted
    // its removal and forgets it.
    if (!object->_inserted) {
        markChanged(*object);
        return;
    }
    // Never saved: nothing to remove from the file.
    std::erase(_changed, object);
    // Queued link changes point at their two objects without owning them, so those that name this
    // one must go before it can be freed.
    std::erase_if(_linkChanges, [&](const LinkChange& change) {
        return change.source == object.get() || change.destination == object.get();
    });
    object->_inserted = false;
    object->_pending = false;
    forget(*object);
}

uint64_t ObjectContext::insertsAndDeletions(std::string_view entityName) const
{
    // Counted per root entity, so inserting an object of a sibling entity raises the number too.
    // An unknown name gives 0.
    const EntityDescription* entity = _model->entity(entityName);
    const auto found = entity ? _insertsAndDeletions.find(&entity->rootEntity()) : _insertsAndDeletions.end();
    return found == _insertsAndDeletions.end() ? 0 : found->second;
}

void ObjectContext::forget(ManagedObject& object)
{
    // The index is ordered by object, then key, and the empty string is the smallest key, so the
    // walk starts at this object's first observer and ends at the next object.
    for (auto it = _observerIndex.lower_bound({&object, std::string()});
         it != _observerIndex.end() && it->first.first == &object;) {
        _observers.erase(it->second);
        it = _observerIndex.erase(it);
    }
    object._context = nullptr;
    // This may drop the last pointer the store holds, so the caller must keep one of its own for
    // as long as it uses the object.
    _objects[&object.entity().rootEntity()].erase(object._primaryKey);
}

std::vector<ManagedObject::Ptr> ObjectContext::fetch(std::string_view entityName, const Predicate& where,
                                                     const std::vector<SortDescriptor>& sort) const
{
    const EntityDescription* entity = _model->entity(entityName);
    if (!entity)
        throw std::invalid_argument("cannot fetch the unknown entity \"" + std::string(entityName) + "\"");
    std::vector<ManagedObject::Ptr> result;
    auto objects = _objects.find(&entity->rootEntity());
    if (objects == _objects.end())
        return result;
    // The map's key order is the result's order when no sort is given. It also settles ties below,
    // because the sort is stable.
    for (auto& [key, object] : objects->second)
        if (!object->_deleted && object->entity().isKindOfEntity(*entity) && (!where || where(*object)))
            result.push_back(object);
    if (sort.empty())
        return result;

    // Each key is taken once per object, not once per comparison.
    std::vector<std::pair<std::vector<Value>, ManagedObject::Ptr>> keyed;
    keyed.reserve(result.size());
    for (auto& object : result) {
        std::vector<Value> keys;
        for (auto& descriptor : sort)
            keys.push_back(sortKey(*object, descriptor));
        keyed.emplace_back(std::move(keys), std::move(object));
    }
    // The first descriptor whose keys differ decides: sorted by name and then date, dates matter
    // only between equal names.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        for (size_t i = 0; i < sort.size(); ++i)
            if (int order = compareValues(a.first[i], b.first[i]))
                return sort[i].ascending ? order < 0 : order > 0;
        return false;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        result[i] = std::move(keyed[i].second);
    return result;
}

// `other` by value, for the same reason as in deleteObject.
bool ObjectContext::link(ManagedObject& object, const RelationshipDescription& relationship, ManagedObject::Ptr other,
                         bool add)
{
    if (!other || other->_context != this || object._deleted || other->_deleted ||
        !other->entity().isKindOfEntity(*relationship.destination))
        return false;
    // `other` is of the destination's kind by now, so it has a list for the inverse relationship.
    auto& mine = *object.links(relationship);
    auto& theirs = *other->links(*relationship.inverse);
    auto at = std::find(mine.begin(), mine.end(), other);
    // Adding what is listed and removing what is not are both refused, so an object appears once
    // in a list and no empty change is queued.
    if (add == (at != mine.end()))
        return false;
    auto self = object.shared_from_this();
    if (add) {
        mine.push_back(other);
        theirs.push_back(self);
    } else {
        mine.erase(at);
        std::erase(theirs, self);
    }

    // The change is written down from the side that owns the link table, whichever side was
    // called: on the other side, `other` becomes the source and `object` the destination.
    bool owner = relationship.ownsLinkTable;
    _linkChanges.push_back({owner ? &relationship : relationship.inverse, owner ? &object : other.get(),
                            owner ? other.get() : &object, add, _nextLinkSequence++});
    // Both lists and both hooks are done before anyone is told, so an observer of either object
    // sees the link, or its absence, from both ends.
    object.didLink(relationship, *other, add);
    other->didLink(*relationship.inverse, object, add);
    markChanged(object);
    markChanged(*other);
    didChange(object, relationship.name);
    didChange(*other, relationship.inverse->name);
    return true;
}

void ObjectContext::markChanged(ManagedObject& object)
{
    if (_silence)
        return;
    object._updated = true;
    // The flag keeps each object in _changed once without searching the list.
    if (!object._pending) {
        object._pending = true;
        _changed.push_back(object.shared_from_this());
    }
}

void ObjectContext::noteSet(ManagedObject& object, uint32_t attribute, const Value& value)
{
    // What a record derives as it is read mostly equals what the file holds: only a value that differs is owed.
    if (_silence && object._values[attribute] == value)
        return;
    std::vector<uint32_t>& set = object._setSinceSave;
    // Keeps the list ascending and free of duplicates: setting attributes 5, 2 and 5 again leaves
    // 2, 5.
    const auto at = std::lower_bound(set.begin(), set.end(), attribute);
    if (at == set.end() || *at != attribute)
        set.insert(at, attribute);
}

SqliteStore::ObjectRow ObjectContext::updatedRow(ManagedObject& object)
{
    SqliteStore::ObjectRow row{&object.entity(), object._primaryKey, {}, {}};
    // An insert carries all values by attribute index and leaves the columns empty. An update with
    // attributes 2 and 5 set carries columns 2, 5 and their two values in the same order.
    if (object._inserted) {
        row.values = object._values;
        return row;
    }
    row.columns = object._setSinceSave;
    row.values.reserve(row.columns.size());
    for (uint32_t column : row.columns)
        row.values.push_back(object._values[column]);
    return row;
}

// A bulk route past markChanged, noteSet and didChange: observers hear nothing and the objects do
// not count as updated. The numbers wait in _numbers for the next save, and only each record's
// didSetValue runs.
bool ObjectContext::setNumbers(std::string_view attribute, const std::vector<NumberSet>& numbers)
{
    // Each entity's index is looked up once: objects of one entity usually follow each other.
    const EntityDescription* entity = nullptr;
    std::optional<size_t> index;
    bool allSet = true;
    // The objects and the value each sets lie apart in the heap: each is asked for a few numbers ahead, so that
    // their cache misses overlap instead of following each other. The value asked for is the attribute's own, a
    // few hundred bytes into the object's values, at the index of the entity before.
    constexpr size_t ahead = 8;
    for (size_t at = 0; at < numbers.size(); ++at) {
        // At index 0 this asks for object 16, and the lines below for the values of object 8.
        // Those lines read the object itself, so it is requested eight rounds earlier.
        if (at + 2 * ahead < numbers.size())
            __builtin_prefetch(numbers[at + 2 * ahead].object);
        if (at + ahead < numbers.size()) {
            // Reads an object before its turn, so every entry must point to a live one, even an
            // entry the loop then skips.
            const std::vector<Value>& values = numbers[at + ahead].object->_values;
            const size_t slot = index.value_or(0);
            if (slot < values.size())
                __builtin_prefetch(values.data() + slot);
        }
        const NumberSet& set = numbers[at];
        ManagedObject& object = *set.object;
        // Skipped without making the result false; only an unknown attribute or a number its type
        // refuses does that.
        if (object._context != this || object._deleted)
            continue;
        if (&object.entity() != entity) {
            entity = &object.entity();
            index = entity->attributeIndex(attribute);
        }
        std::optional<Value> value =
            index ? AttributeValue::normalized(entity->attributes()[*index].type, Value(set.number)) : std::nullopt;
        if (!value) {
            allSet = false;
            continue;
        }
        // An insert is written whole, with the value it has then.
        if (!object._inserted)
            _numbers.push_back({entity, object._primaryKey, uint32_t(*index), set.number});
        const Value old = std::exchange(object._values[*index], std::move(*value));
        object.didSetValue(uint32_t(*index), old);
    }
    return allSet;
}

bool ObjectContext::hasChanges() const
{
    // Saves the writer could not write still count as changes.
    return !_changed.empty() || !_numbers.empty() || _writer->holdsFailedSaves();
}

bool ObjectContext::save(std::string* error)
{
    SqliteStore::Changes changes;
    // Deletion is tested first, since a deleted object may also have attributes set. One inserted
    // and deleted between two saves is already off the list.
    for (auto& object : _changed) {
        if (object->_deleted)
            changes.remove(object->entity(), object->_primaryKey);
        else if (object->_inserted)
            changes.insert(updatedRow(*object));
        // An object whose links alone changed has no row to write.
        else if (!object->_setSinceSave.empty())
            changes.update(updatedRow(*object));
    }
    // The keys are copied out now, while the objects these changes point to are still held; the
    // loop below forgets the deleted ones.
    for (auto& change : _linkChanges)
        changes.link(*change.relationship,
                     {change.source->_primaryKey, change.destination->_primaryKey, change.sequence}, change.added);

    changes.setNumbers(std::move(_numbers));
    // A moved-from vector may hold anything; clearing makes it surely empty for the next round.
    _numbers.clear();
    // Holding the list here keeps deleted objects alive while forget works on them.
    auto saved = std::move(_changed);
    _changed.clear();
    _linkChanges.clear();
    for (auto& object : saved) {
        object->_inserted = object->_updated = object->_pending = false;
        object->_setSinceSave.clear();
        if (object->_deleted)
            forget(*object);
    }
    // By now the objects count as saved, whatever comes of the writing: a failure is remembered by
    // the writer, not by them.
    return _writer->hand(std::move(changes), error);
}

bool ObjectContext::finishSaves(std::string* error)
{
    return _writer->finish(error);
}

bool ObjectContext::validate(std::string* error)
{
    return _writer->settled().quickCheck(error);
}

bool ObjectContext::isNewStore() const
{
    return _store->created();
}

bool ObjectContext::backupTo(const std::filesystem::path& file, std::string* error)
{
    settlePlacement();
    SqliteStore& store = _writer->settled();
    return mayReplaceBackup(file, error) && store.backupTo(file, error);
}

bool ObjectContext::startBackup(const std::filesystem::path& file, std::string* error)
{
    // The copy still being put in place would otherwise land over this one's.
    settlePlacement();
    SqliteStore& store = _writer->settled();
    // An unfinished copy is dropped even when the new one is then refused, so _backup belongs to
    // this call alone.
    _backup.reset();
    if (mayReplaceBackup(file, error))
        _backup = store.startBackup(file, error);
    return _backup != nullptr;
}

ObjectContext::BackupStep ObjectContext::continueBackup(int pages, std::string* error)
{
    // Once the pages are copied, later calls only ask after the placing thread. A count of 0 or
    // more looks without waiting and answers `copied` again; a negative one waits for the outcome.
    if (_placing.valid()) {
        if (pages >= 0 && _placing.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return BackupStep::copied;
        // Taking the result empties the future, so the outcome is reported once and a further call
        // finds no backup under way.
        const std::optional<std::string> failure = _placing.get();
        if (failure && error)
            *error = *failure;
        return failure ? BackupStep::failed : BackupStep::done;
    }
    if (!_backup) {
        if (error)
            *error = "no backup under way";
        return BackupStep::failed;
    }
    // A slice never waits for the disk: while saves are being written it copies nothing, and the copy's sync and
    // rename happen on a thread of their own. Only the last step, all pages at once, waits for both.
    if (pages >= 0 && _writer->isWriting())
        return BackupStep::more;
    _writer->settled();
    BackupStep step = _backup->step(pages, error);
    if (step == BackupStep::copied && pages < 0)
        step = _backup->place(error) ? BackupStep::done : BackupStep::failed;
    else if (step == BackupStep::copied)
        _placing = std::async(std::launch::async, [backup = std::move(_backup)]() -> std::optional<std::string> {
            std::string failure;
            if (backup->place(&failure))
                return std::nullopt;
            return failure;
        });
    // Copied, done and failed all end the copying. After the hand-over to the thread the pointer
    // is already null and this does nothing.
    if (step != BackupStep::more)
        _backup.reset();
    return step;
}

void ObjectContext::settlePlacement()
{
    if (!_placing.valid())
        return;
    // get() waits for the thread. No caller is asking for this outcome any more, so a failure goes
    // to the log.
    if (const std::optional<std::string> failure = _placing.get())
        qCWarning(kavoPlatform).noquote() << "Store: backup not refreshed:" << QString::fromStdString(*failure);
}

bool ObjectContext::mayReplaceBackup(const std::filesystem::path& file, std::string* error) const
{
    // The file lacks saves that could not be written: a copy of it is no backup of the store.
    if (_writer->holdsFailedSaves()) {
        if (error)
            *error = "the store's last saves could not be written: no backup is made";
        return false;
    }
    std::error_code ec;
    // Where no file exists yet even an empty store may be copied. symlink_status looks at the link
    // itself, so a dangling link counts as an existing backup.
    if (std::filesystem::exists(std::filesystem::symlink_status(file, ec)) && (isNewStore() || !holdsSavedObjects())) {
        if (error)
            *error = "the store is new or empty: the existing backup " + file.string() + " is kept";
        return false;
    }
    return true;
}

bool ObjectContext::holdsSavedObjects() const
{
    // An object deleted but not yet saved counts too, since its removal has not been handed to the
    // writer.
    for (const auto& [root, objects] : _objects)
        for (const auto& [key, object] : objects)
            if (!object->_inserted)
                return true;
    return false;
}

ObjectContext::ObserverId ObjectContext::addObserver(const ManagedObject* object, std::string key, Observer observer)
{
    // Ids only grow, so sorting by id in didChange gives the order in which observers were added.
    ObserverId id = _nextObserverId++;
    // The index takes a copy of the key, so it must come before the next statement moves the key
    // away.
    _observerIndex.insert({{object, key}, id});
    _observers.emplace(id,
                       ObserverEntry{object, std::move(key), std::make_shared<const Observer>(std::move(observer))});
    return id;
}

void ObjectContext::removeObserver(ObserverId id)
{
    auto entry = _observers.find(id);
    if (entry == _observers.end())
        return;
    // Several observers may share one object and key, so the id picks the right entry among them.
    auto [from, to] = _observerIndex.equal_range({entry->second.object, entry->second.key});
    for (auto it = from; it != to; ++it)
        if (it->second == id) {
            _observerIndex.erase(it);
            break;
        }
    _observers.erase(entry);
}

void ObjectContext::didChange(ManagedObject& object, std::string_view key)
{
    if (_silence || _observers.empty())
        return;
    std::vector<ObserverId> ids;
    // Four lookups: this object with this key, this object with any key, any object with this key,
    // and any object with any key. Null and the empty string stand for "any".
    for (const ManagedObject* target : {static_cast<const ManagedObject*>(&object), (const ManagedObject*)nullptr})
        for (const std::string& name : {std::string(key), std::string()}) {
            auto [from, to] = _observerIndex.equal_range({target, name});
            for (auto it = from; it != to; ++it)
                ids.push_back(it->second);
        }
    // In the order they were added; an observer may remove others (or itself) on the way.
    std::sort(ids.begin(), ids.end());
    for (ObserverId id : ids) {
        auto entry = _observers.find(id);
        if (entry == _observers.end())
            continue;
        // A reference of its own keeps the function alive if the observer removes itself while
        // running.
        const std::shared_ptr<const Observer> observer = entry->second.observer;
        (*observer)(object, key);
    }
}

} // namespace Platform
