/*
 * Declares the store's schema once and offers two ways of saving a context. The schema ties each
 * concrete entity name to a factory for its record class, and the attribute names and types given
 * here are the ones the record accessors rely on. Both save functions turn a missing context or a
 * store error into false; they differ in whether they wait for the writing to finish.
 */
#include "Model/Records/KavoModel.h"

#include "Model/ModelLog.h"
#include "Model/Records/KavoCookie.h"
#include "Model/Records/RVTag.h"
#include "Model/Records/RVUrl.h"
#include "Platform/ObjectStore/ObjectContext.h"

#include <QtCore/QDebug>
#include <QtCore/QString>

namespace KavoModel {

namespace {

using Platform::AttributeType;

using Maker = std::function<std::shared_ptr<Platform::ManagedObject>()>;

// Wraps make_shared for one record class in a callable, so the store can create a record of the
// right C++ type while knowing only the ManagedObject base.
template <class Record> Maker maker()
{
    return [] { return std::make_shared<Record>(); };
}

// Copies the names into owned strings and moves the attribute list and factory, so a declaration
// does not depend on the views passed in. An empty `parent` marks an entity without one.
Platform::EntityDeclaration entity(std::string_view name, std::string_view parent, bool isAbstract,
                                   std::vector<Platform::AttributeDescription> attributes, Maker make)
{
    return {std::string(name), std::string(parent), isAbstract, std::move(attributes), std::move(make)};
}

// Assembles the whole schema in a mutable object and returns it as a pointer to const, so callers
// cannot alter it afterwards. Attribute names must match the strings used by the record accessors,
// and types must fit as well: KavoRecord's readers answer none for a value of another type.
std::shared_ptr<const Platform::ObjectModel> build()
{
    auto model = std::make_shared<Platform::ObjectModel>();
    // Abstract, so it gets an empty factory: records are made as one of the entities that name it
    // as parent.
    model->addEntity(entity(RVTask::entityName, "", true,
                            {
                                {"uid", AttributeType::UInt32},
                                {"type", AttributeType::Int32},
                                {"state", AttributeType::Int32},
                                {"targetFilePath", AttributeType::String},
                                {"fileSize", AttributeType::Int64},
                                {"loadedSize", AttributeType::Int64},
                                {"elapcedSec", AttributeType::UInt32},
                                {"createTime", AttributeType::Date},
                                {"completeTime", AttributeType::Date},
                                {"isDeletedTask", AttributeType::Bool},
                                {"isScheduled", AttributeType::Bool},
                                {"isSuspended", AttributeType::Bool},
                                {"isRelocated", AttributeType::Bool},
                                {"isHiddenTask", AttributeType::Bool},
                                {"priority", AttributeType::UInt32},
                                {"order", AttributeType::UInt32},
                                {"speedLimit", AttributeType::UInt32},
                                {"speedLimitU", AttributeType::UInt32},
                                {"parentUid", AttributeType::Int32},
                                {"childrenUid", AttributeType::Number},
                            },
                            {}));
    model->addEntity(entity(RVUrl::entityName, RVTask::entityName, false,
                            {
                                {"url", AttributeType::String},
                                {"urlRedirect", AttributeType::String},
                                {"referrer", AttributeType::String},
                                {"comment", AttributeType::String},
                                {"contentType", AttributeType::String},
                                {"redirectFile", AttributeType::String},
                                {"isChangedRedirectFile", AttributeType::Bool},
                                {"userName", AttributeType::String},
                                {"userPassword", AttributeType::String},
                                {"encPassword", AttributeType::String},
                                {"useAuthorization", AttributeType::Bool},
                                {"isDir", AttributeType::Bool},
                                {"isDirParent", AttributeType::Bool},
                                {"isSecureFtp", AttributeType::Bool},
                                {"serverPort", AttributeType::Int32},
                                {"threadsCount", AttributeType::UInt8},
                                {"silentConvert", AttributeType::Number},
                                {"uidCookie", AttributeType::String},
                                {"errorLine", AttributeType::String},
                            },
                            maker<RVUrl>()));
    // Adds no attributes of its own and is made as a plain RVTask, since it has no record class to
    // itself.
    model->addEntity(entity(torrentEntityName, RVTask::entityName, false, {}, maker<RVTask>()));
    model->addEntity(entity(RVTag::entityName, "", false,
                            {
                                {"name", AttributeType::String},
                                {"path", AttributeType::String},
                                {"iconPath", AttributeType::String},
                                {"bookmark", AttributeType::Data},
                                {"autoFilterData", AttributeType::Data},
                                {"isChecked", AttributeType::Bool},
                                {"isOther", AttributeType::Bool},
                                {"iTunes", AttributeType::Bool},
                                {"order", AttributeType::Number},
                                {"position", AttributeType::Number},
                                {"rating", AttributeType::UInt32},
                                {"osTag", AttributeType::String},
                            },
                            maker<RVTag>()));
    // `uid` is text here, unlike the 32-bit number of the same name on RVTask; RVUrl's `uidCookie`
    // is text too, to match. `cookie` is Data because KavoCookie stores the enciphered text as
    // bytes.
    model->addEntity(entity(KavoCookie::entityName, "", false,
                            {
                                {"uid", AttributeType::String},
                                {"srvr", AttributeType::String},
                                {"cookie", AttributeType::Data},
                                {"cdat", AttributeType::Date},
                                {"mdat", AttributeType::Date},
                                {"expdat", AttributeType::Date},
                            },
                            maker<KavoCookie>()));
    // Names both ends of one relation: `tags` on a task and `tasks` on a tag. RVTag looks its end
    // up by the same string, so a rename has to be made in both places.
    model->addManyToMany(RVTask::entityName, "tags", RVTag::entityName, "tasks");
    return model;
}

} // namespace

std::shared_ptr<const Platform::ObjectModel> model()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // every caller then shares the same model.
    static const std::shared_ptr<const Platform::ObjectModel> shared = build();
    return shared;
}

// Does not wait for the disk, so true means that the store accepted the changes and reported no
// failure, not that they are already written.
bool saveContext(Platform::ObjectContext* context)
{
    if (!context)
        return false;
    std::string error;
    if (context->save(&error))
        return true;
    // noquote keeps QDebug from putting the message in quotation marks and escaping its
    // characters.
    qCWarning(kavoModel).noquote() << QString::fromStdString(error);
    return false;
}

// For callers that need the outcome of the writing itself. It blocks the calling thread until the
// store has finished.
bool saveContextAndWait(Platform::ObjectContext* context)
{
    if (!context)
        return false;
    std::string error;
    // One failure is one console line: an earlier save's that this try repeats is told once, by the wait.
    context->save();
    // This result alone decides the answer; what save() returned above is deliberately passed
    // over, so a failure is not logged twice.
    if (context->finishSaves(&error))
        return true;
    qCWarning(kavoModel).noquote() << QString::fromStdString(error);
    return false;
}

} // namespace KavoModel
