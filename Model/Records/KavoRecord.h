#pragma once
// The base of the store's record classes: typed reads and writes of optional attributes.

#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/Value.h"

#include <optional>
#include <string>
#include <string_view>

class KavoRecord : public Platform::ManagedObject {
protected:
    std::optional<std::string> text(std::string_view attribute) const;
    void setText(std::string_view attribute, std::optional<std::string_view> text);
    std::optional<Platform::Date> date(std::string_view attribute) const;
    void setDate(std::string_view attribute, std::optional<Platform::Date> date);
    std::optional<Platform::Data> data(std::string_view attribute) const;
    void setData(std::string_view attribute, std::optional<Platform::Data> data);
};
