/*
 * Resolves attribute and relationship names through the entity's description into a slot of the
 * value array or a list of linked objects. An attribute change is made here and reported to the
 * context step by step, while a link change is left to the context, since it alters two objects at
 * once.
 */
#include "Platform/ObjectStore/ManagedObject.h"

#include "Platform/ObjectStore/AttributeValue.h"
#include "Platform/ObjectStore/ObjectContext.h"

#include <utility>

namespace Platform {

ManagedObject::~ManagedObject() = default;

const Value& ManagedObject::value(std::string_view attribute) const
{
    auto index = _entity ? _entity->attributeIndex(attribute) : std::nullopt;
    return index ? _values[*index] : absentValue();
}

bool ManagedObject::setValue(std::string_view attribute, Value value)
{
    auto index = _entity ? _entity->attributeIndex(attribute) : std::nullopt;
    if (!index)
        return false;
    auto stored = AttributeValue::normalized(_entity->attributes()[*index].type, value);
    if (!stored)
        return false;
    // This has to precede the exchange: noteSet may compare the new value with the one still
    // stored.
    if (_context)
        _context->noteSet(*this, uint32_t(*index), *stored);
    const Value old = std::exchange(_values[*index], std::move(*stored));
    // The record's own hook runs before observers are told, so what it derives is current when
    // they look.
    didSetValue(uint32_t(*index), old);
    if (_context) {
        _context->markChanged(*this);
        _context->didChange(*this, _entity->attributes()[*index].name);
    }
    return true;
}

const std::vector<ManagedObject::Ptr>& ManagedObject::relatedObjects(std::string_view relationship) const
{
    // Static because a reference to it is returned.
    static const std::vector<Ptr> none;
    for (auto& link : _links)
        if (link.relationship->name == relationship)
            return link.objects;
    return none;
}

bool ManagedObject::addRelatedObject(std::string_view relationship, const Ptr& object)
{
    auto* description = _entity ? _entity->relationship(relationship) : nullptr;
    return description && _context && _context->link(*this, *description, object, true);
}

bool ManagedObject::removeRelatedObject(std::string_view relationship, const Ptr& object)
{
    auto* description = _entity ? _entity->relationship(relationship) : nullptr;
    return description && _context && _context->link(*this, *description, object, false);
}

std::vector<ManagedObject::Ptr>* ManagedObject::links(const RelationshipDescription& relationship)
{
    for (auto& link : _links)
        if (link.relationship == &relationship)
            return &link.objects;
    return nullptr;
}

} // namespace Platform
