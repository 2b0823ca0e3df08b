/*
 * Builds the schema the store works from and answers lookups on it. Entities form single-parent
 * trees, added parent first; each takes a copy of its parent's attributes when added, while
 * relationships stay with the entity that declares them and are found by walking up the parents.
 * So a relationship added to a parent later is still seen by its sub-entities. The model owns
 * every description, and the raw pointers between them hold as long as it lives.
 */
#include "Platform/ObjectStore/ObjectModel.h"

#include <algorithm>
#include <stdexcept>

#include "Platform/ObjectStore/ManagedObject.h"

namespace Platform {

namespace {

// Names end up as SQL identifiers (always quoted), so only plain identifiers are accepted.
void checkName(std::string_view name, std::string_view what)
{
    auto isStart = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    auto isPart = [&](char c) { return isStart(c) || (c >= '0' && c <= '9'); };
    // The empty test comes first because front() needs a character. "_a1" passes; "1a", "a-b" and
    // "Z_x" are refused.
    bool ok = !name.empty() && isStart(name.front()) && std::all_of(name.begin(), name.end(), isPart) &&
              !name.starts_with("Z_");
    if (!ok)
        throw std::invalid_argument(std::string(what) + " name \"" + std::string(name) + "\" is not allowed");
}

} // namespace

const EntityDescription& EntityDescription::rootEntity() const
{
    const EntityDescription* entity = this;
    while (entity->_parent)
        entity = entity->_parent;
    return *entity;
}

// The pointer goes into the entity's own vector, which addEntity has finished filling before
// anyone can reach the entity.
const AttributeDescription* EntityDescription::attribute(std::string_view name) const
{
    auto index = attributeIndex(name);
    return index ? &_attributes[*index] : nullptr;
}

// Inherited attributes come first, so an index found on a parent fits its sub-entities too: with
// a, b on the parent and c on the child, b is 1 in both and c is 2.
std::optional<size_t> EntityDescription::attributeIndex(std::string_view name) const
{
    for (size_t i = 0; i < _attributes.size(); ++i)
        if (_attributes[i].name == name)
            return i;
    return std::nullopt;
}

const RelationshipDescription* EntityDescription::relationship(std::string_view name) const
{
    for (const EntityDescription* entity = this; entity; entity = entity->_parent)
        for (const RelationshipDescription* relationship : entity->_ownRelationships)
            if (relationship->name == name)
                return relationship;
    return nullptr;
}

std::vector<const RelationshipDescription*> EntityDescription::relationships() const
{
    std::vector<const RelationshipDescription*> result;
    // Each step up inserts in front, so the root's relationships come first and the entity's own
    // last.
    for (const EntityDescription* entity = this; entity; entity = entity->_parent)
        result.insert(result.begin(), entity->_ownRelationships.begin(), entity->_ownRelationships.end());
    return result;
}

// An entity is a kind of itself. Addresses are compared, so an entity of another model never
// matches, even under the same name.
bool EntityDescription::isKindOfEntity(const EntityDescription& other) const
{
    for (const EntityDescription* entity = this; entity; entity = entity->_parent)
        if (entity == &other)
            return true;
    return false;
}

std::shared_ptr<ManagedObject> EntityDescription::makeObject() const
{
    // The factory is not inherited: a sub-entity declared without one makes plain ManagedObjects,
    // whatever its parent makes.
    return _make ? _make() : std::make_shared<ManagedObject>();
}

ObjectModel::ObjectModel() = default;
ObjectModel::~ObjectModel() = default;

const EntityDescription& ObjectModel::addEntity(EntityDeclaration declaration)
{
    checkName(declaration.name, "entity");
    if (entity(declaration.name))
        throw std::invalid_argument("entity " + declaration.name + " is declared twice");
    const EntityDescription* parent = nullptr;
    if (!declaration.parent.empty()) {
        // Only entities already added are found, so parent chains cannot form a cycle and the
        // walks up them end.
        parent = entity(declaration.parent);
        if (!parent)
            throw std::invalid_argument("parent " + declaration.parent + " of " + declaration.name +
                                        " is not declared");
    }

    auto description = std::make_unique<EntityDescription>();
    description->_name = std::move(declaration.name);
    description->_parent = parent;
    description->_abstract = declaration.isAbstract;
    description->_make = std::move(declaration.make);
    if (parent)
        description->_attributes = parent->_attributes;

    // One table holds a whole family, so a column name may be used once in it.
    const EntityDescription& root = parent ? parent->rootEntity() : *description;
    for (auto& attribute : declaration.attributes) {
        checkName(attribute.name, "attribute");
        // Catches names used anywhere in the family, siblings included: if A and B share a parent
        // and A has x, B may not declare x. The new entity is not in _entities yet, so the check
        // after this one covers repeats within the declaration itself.
        for (auto& other : _entities)
            if (&other->rootEntity() == &root && other->attribute(attribute.name))
                throw std::invalid_argument("attribute " + attribute.name + " is declared twice in the family of " +
                                            root.name());
        if (description->attribute(attribute.name) || description->relationship(attribute.name))
            throw std::invalid_argument("attribute " + attribute.name + " is declared twice in " +
                                        description->name());
        description->_attributes.push_back(std::move(attribute));
    }
    // Added only once every check has passed, so a throw leaves the model as it was.
    _entities.push_back(std::move(description));
    return *_entities.back();
}

void ObjectModel::addManyToMany(std::string_view entityName, std::string name, std::string_view inverseEntityName,
                                std::string inverseName)
{
    // The cast is sound because addEntity creates the descriptions as non-const objects.
    auto* source = const_cast<EntityDescription*>(entity(entityName));
    auto* destination = const_cast<EntityDescription*>(entity(inverseEntityName));
    if (!source || !destination)
        throw std::invalid_argument("relationship " + name + " names an undeclared entity");
    checkName(name, "relationship");
    checkName(inverseName, "relationship");
    // The last condition is for a relationship from an entity to itself, where both sides would
    // land under one name.
    if (source->relationship(name) || source->attribute(name) || destination->relationship(inverseName) ||
        destination->attribute(inverseName) || (source == destination && name == inverseName))
        throw std::invalid_argument("relationship " + name + " or " + inverseName + " is declared twice");

    // Both sides are allocated before either is filled in, since each stores the other's address.
    // The forward side owns the link table.
    auto forward = std::make_unique<RelationshipDescription>();
    auto backward = std::make_unique<RelationshipDescription>();
    *forward = {std::move(name), source, destination, backward.get(), true};
    *backward = {std::move(inverseName), destination, source, forward.get(), false};
    source->_ownRelationships.push_back(forward.get());
    destination->_ownRelationships.push_back(backward.get());
    _relationships.push_back(std::move(forward));
    _relationships.push_back(std::move(backward));
}

const EntityDescription* ObjectModel::entity(std::string_view name) const
{
    for (auto& entity : _entities)
        if (entity->name() == name)
            return entity.get();
    return nullptr;
}

// In order of declaration, so a parent comes before its sub-entities.
std::vector<const EntityDescription*> ObjectModel::entities() const
{
    std::vector<const EntityDescription*> result;
    for (auto& entity : _entities)
        result.push_back(entity.get());
    return result;
}

// One side of each pair, so a caller going through them meets each link table once.
std::vector<const RelationshipDescription*> ObjectModel::linkRelationships() const
{
    std::vector<const RelationshipDescription*> result;
    for (auto& relationship : _relationships)
        if (relationship->ownsLinkTable)
            result.push_back(relationship.get());
    return result;
}

} // namespace Platform
