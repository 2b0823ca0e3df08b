#pragma once
// A small model for the object store's tests: an abstract root with one attribute of every type, two
// sub-entities (one with its own record class), and a second root tied to the first by a many-to-many.

#include <filesystem>
#include <memory>
#include <string>

#include "Platform/ObjectStore/ObjectContext.h"

namespace ObjectStoreTest {

// Reads "host" out of "url" when it comes from the file, the way a record derives its parts.
class Download : public Platform::ManagedObject {
public:
    int awakenings = 0;

protected:
    void awakeFromFetch() override
    {
        ++awakenings;
        const std::string* url = value("url").asString();
        if (url && url->find("://") != std::string::npos)
            setValue("host", url->substr(url->find("://") + 3));
    }
};

// Version 2 adds an attribute to the sub-entity and a whole new entity.
inline std::shared_ptr<Platform::ObjectModel> makeModel(int version = 1)
{
    using Platform::AttributeType;
    auto model = std::make_shared<Platform::ObjectModel>();
    model->addEntity({"Item",
                      "",
                      true,
                      {{"flag", AttributeType::Bool},
                       {"small", AttributeType::Int16},
                       {"count", AttributeType::Int32},
                       {"size", AttributeType::Int64},
                       {"threads", AttributeType::UInt8},
                       {"ident", AttributeType::UInt32},
                       {"ratio", AttributeType::Real},
                       {"misc", AttributeType::Number},
                       {"title", AttributeType::String},
                       {"created", AttributeType::Date},
                       {"blob", AttributeType::Data}},
                      {}});
    Platform::EntityDeclaration download{
        "Download", "Item", false, {{"url", AttributeType::String}, {"host", AttributeType::String}},
        [] { return std::make_shared<Download>(); }};
    if (version >= 2)
        download.attributes.push_back({"referrer", AttributeType::String});
    model->addEntity(std::move(download));
    model->addEntity({"Torrent", "Item", false, {{"infoHash", AttributeType::String}}, {}});
    model->addEntity({"Label", "", false, {{"name", AttributeType::String}, {"rank", AttributeType::Int32}}, {}});
    model->addManyToMany("Item", "labels", "Label", "items");
    if (version >= 2)
        model->addEntity({"Note", "", false, {{"text", AttributeType::String}}, {}});
    return model;
}

inline std::unique_ptr<Platform::ObjectContext> openStore(const std::filesystem::path& file, int version = 1,
                                                          Platform::StoreOptions options =
                                                              Platform::StoreOptions::standard(),
                                                          std::string* error = nullptr)
{
    return Platform::ObjectContext::open(file, makeModel(version), options, error);
}

} // namespace ObjectStoreTest
