#pragma once
// One record of the object store. Record classes derive from it and reach their stored attributes by name;
// the context announces every change to its observers.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "Platform/ObjectStore/ObjectModel.h"
#include "Platform/Value.h"

namespace Platform {

class ObjectContext;

class ManagedObject : public std::enable_shared_from_this<ManagedObject> {
public:
    using Ptr = std::shared_ptr<ManagedObject>;

    ManagedObject() = default;
    virtual ~ManagedObject();
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    const EntityDescription& entity() const { return *_entity; }
    // None once the context is gone or the object has left the store (see ObjectContext::addObserver).
    ObjectContext* managedObjectContext() const { return _context; }

    // Inserted and not saved yet; changed since the last save; deleted and not saved yet.
    bool isInserted() const { return _inserted; }
    bool isUpdated() const { return _updated && !_inserted && !_deleted; }
    bool isDeleted() const { return _deleted; }
    bool hasChanges() const { return _inserted || _updated || _deleted; }
    // Its place among the objects of its root entity: a fetch lists them in this order unless sorted.
    int64_t storeOrder() const { return _primaryKey; }

    // The stored attribute's value; absent when it has none or when the entity has no such attribute.
    const Value& value(std::string_view attribute) const;
    // Stores the value (absent clears it), marks the object changed and announces the key, also when the
    // value equals the old one. False, and nothing changes, for an unknown attribute or a value the
    // attribute's type cannot hold (see AttributeType).
    bool setValue(std::string_view attribute, Value value);

    // The objects of a to-many relationship, in the order they were added; empty for an unknown name.
    const std::vector<Ptr>& relatedObjects(std::string_view relationship) const;
    // Adds or removes on both sides and announces the relationship's key on both objects. False when the
    // relationship is unknown, the object is of another entity or context, or nothing would change.
    bool addRelatedObject(std::string_view relationship, const Ptr& object);
    bool removeRelatedObject(std::string_view relationship, const Ptr& object);

protected:
    // Runs after the object was read from the store. Changes made here are neither counted nor announced.
    virtual void awakeFromFetch() {}
    // Run after every change, whatever its route (announced or not, also while the store is read): for a record
    // that keeps what it derives from its values or links elsewhere current. An attribute's change comes with the
    // value it had; a link's to both objects, and those read from the store come after every object's values.
    virtual void didSetValue(uint32_t /*attribute*/, const Value& /*old*/) {}
    virtual void didLink(const RelationshipDescription& /*relationship*/, ManagedObject& /*other*/, bool /*added*/) {}

private:
    friend class ObjectContext;
    struct Link {
        const RelationshipDescription* relationship;
        std::vector<Ptr> objects;
    };
    std::vector<Ptr>* links(const RelationshipDescription& relationship);

    ObjectContext* _context = nullptr;
    const EntityDescription* _entity = nullptr;
    int64_t _primaryKey = 0;
    std::vector<Value> _values;   // by EntityDescription::attributes() index
    // The attributes set since the last save, ascending (those changed in awakeFromFetch too): an update writes
    // only these.
    std::vector<uint32_t> _setSinceSave;
    std::vector<Link> _links;
    bool _inserted = false;
    bool _updated = false;
    bool _deleted = false;
    bool _pending = false;   // listed among the context's changed objects
};

} // namespace Platform
