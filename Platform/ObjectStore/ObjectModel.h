#pragma once
// The data model of the object store: entities with typed, optional attributes, single inheritance and
// to-many relationships kept on both sides. The model is declared once, before a store is opened.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Value.h"

namespace Platform {

class ManagedObject;

// The kind of an attribute. Every attribute is optional: an absent Value is stored as NULL and reads back absent.
//   Bool                     -> Value(bool)
//   Int16, Int32, Int64      -> Value(int64_t), range-checked for the kind
//   UInt8, UInt32            -> Value(uint64_t), range-checked for the kind
//   Real                     -> Value(double)
//   Number                   -> an integer (int64) or a real, whichever was given (a bool becomes 0/1)
//   String, Date, Data       -> Value of that kind
enum class AttributeType { Bool, Int16, Int32, Int64, UInt8, UInt32, Real, Number, String, Date, Data };

struct AttributeDescription {
    std::string name;
    AttributeType type;
};

// What a model declares about one entity.
struct EntityDeclaration {
    std::string name;
    std::string parent;   // empty for a root entity; a sub-entity shares its root's table
    bool isAbstract = false;
    std::vector<AttributeDescription> attributes;   // this entity's own attributes, in order
    // Makes the record class of this entity; a plain ManagedObject when empty. Sub-entities do not inherit it.
    std::function<std::shared_ptr<ManagedObject>()> make;
};

class EntityDescription;

// One side of a to-many relationship; `inverse` is the other side.
struct RelationshipDescription {
    std::string name;
    const EntityDescription* entity = nullptr;        // the side this relationship belongs to
    const EntityDescription* destination = nullptr;
    const RelationshipDescription* inverse = nullptr;
    bool ownsLinkTable = false;   // exactly one side of a pair keeps the stored links
};

class EntityDescription {
public:
    const std::string& name() const { return _name; }
    const EntityDescription* superentity() const { return _parent; }
    const EntityDescription& rootEntity() const;
    bool isAbstract() const { return _abstract; }
    // Inherited attributes first, then this entity's own, each group in declaration order.
    const std::vector<AttributeDescription>& attributes() const { return _attributes; }
    const AttributeDescription* attribute(std::string_view name) const;
    std::optional<size_t> attributeIndex(std::string_view name) const;
    // Relationships of this entity and its ancestors.
    const RelationshipDescription* relationship(std::string_view name) const;
    std::vector<const RelationshipDescription*> relationships() const;
    // True when this is `other` or one of its sub-entities.
    bool isKindOfEntity(const EntityDescription& other) const;
    std::shared_ptr<ManagedObject> makeObject() const;

private:
    friend class ObjectModel;
    std::string _name;
    const EntityDescription* _parent = nullptr;
    bool _abstract = false;
    std::vector<AttributeDescription> _attributes;
    std::vector<const RelationshipDescription*> _ownRelationships;
    std::function<std::shared_ptr<ManagedObject>()> _make;
};

// The set of entities. Declaration mistakes (a bad or repeated name, a parent declared later, an unknown entity)
// throw std::invalid_argument: they are programming errors. Names are identifiers, [A-Za-z_][A-Za-z0-9_]*, not
// beginning with "Z_" (the store's own columns and tables). An attribute name is unique in its root's family.
class ObjectModel {
public:
    ObjectModel();
    ~ObjectModel();
    ObjectModel(const ObjectModel&) = delete;
    ObjectModel& operator=(const ObjectModel&) = delete;

    // Parents are declared before their sub-entities.
    const EntityDescription& addEntity(EntityDeclaration declaration);
    // A many-to-many relationship: `entity.name` holds objects of `inverseEntity`, whose `inverseName` holds
    // the other side. Changing either side changes both.
    void addManyToMany(std::string_view entity, std::string name, std::string_view inverseEntity,
                       std::string inverseName);

    const EntityDescription* entity(std::string_view name) const;
    // In declaration order.
    std::vector<const EntityDescription*> entities() const;
    // The relationships that own a link table: one per many-to-many pair, in declaration order.
    std::vector<const RelationshipDescription*> linkRelationships() const;

private:
    std::vector<std::unique_ptr<EntityDescription>> _entities;
    std::vector<std::unique_ptr<RelationshipDescription>> _relationships;
};

} // namespace Platform
