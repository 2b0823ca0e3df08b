/*
 * Manages tag records on top of an object context and keeps the sorted list and the default tag in
 * memory between calls. setManagedObjectContext has to come first: without an entity, lookups come
 * back empty and nothing is inserted. The first allTags call loads the list and fills an empty
 * store with the default tags. New tags go through insertTag, which appends to that list, so
 * whoever wants the sorted order calls resortTags afterwards. Searches by name ask the store,
 * while the check for a taken name in addTagWithName reads the kept list.
 */
#include "Model/Tags/KavoTagger.h"

#include "Model/Helpers/RecordPaths.h"
#include "Model/Helpers/TagFolders.h"
#include "Model/ModelLog.h"
#include "Model/Records/KavoModel.h"
#include "Model/Tags/RVAutoTagHelper.h"
#include "Model/Tags/SystemTags.h"
#include "Platform/LocalizedStrings.h"

#include <QtCore/QDebug>

#include <algorithm>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEntity = RVTag::entityName;

std::string localized(std::string_view key)
{
    return Platform::localizedStringForKey(key);
}

std::string nameOf(const RVTag::Ptr& tag)
{
    return tag->name().value_or("");
}

// "NewTagTemplate" filled with one value; a template without a place for it gets one at the end, so that
// the candidates always differ.
std::string fillTemplate(std::string pattern, const std::string& value)
{
    // Only the first place is filled: "Tag %@" with "2" becomes "Tag 2", and "Tag" without a place
    // becomes "Tag2".
    const size_t at = pattern.find("%@");
    if (at == std::string::npos)
        return pattern + value;
    return pattern.replace(at, 2, value);
}

} // namespace

KavoTagger::KavoTagger(fs::path downloads, AddedNewTagReporter reporter)
    : _downloads(std::move(downloads)), _reporter(std::move(reporter))
{
}

void KavoTagger::setManagedObjectContext(Platform::ObjectContext* context)
{
    _context = context;
    // The entity, the list and the default tag all come from the previous context, so they are
    // dropped together and found again on demand.
    _entity = nullptr;
    _tags.reset();
    _defaultTag.reset();
}

const Platform::EntityDescription* KavoTagger::entity()
{
    if (!_entity && _context)
        _entity = _context->model().entity(kEntity);
    return _entity;
}

const std::vector<RVTag::Ptr>& KavoTagger::allTags()
{
    if (_tags)
        return *_tags;
    if (!entity()) {
        // Without a readable store nothing is known about its tags: make none, and try again next time.
        static const std::vector<RVTag::Ptr> none;
        qCWarning(kavoModel, "The tags cannot be read: no task store");
        return none;
    }
    // The list is set before the default tags are made. insertTag comes back here through
    // keptTags, and a list that is already set, even an empty one, ends that call at once instead
    // of starting the defaults again.
    _tags = _context->fetch<RVTag>(kEntity, {}, sortDiscriptorByType(1));
    if (_tags->empty()) {
        createDefaultTags();
        // Made in their own order, shown in the one every later launch reads them in.
        resortTags();
        save();
    }
    return *_tags;
}

std::vector<RVTag::Ptr>& KavoTagger::keptTags()
{
    // Loading comes first, so that a tag is appended to the full list and not to a fresh one
    // holding just itself.
    allTags();
    if (!_tags)
        _tags.emplace();
    return *_tags;
}

void KavoTagger::createDefaultTags()
{
    struct Default {
        const char* key;
        const char* folder;
        bool iTunes;
    };
    const Default defaults[] = {
        {"TagApplication", "application", false},
        {"TagMovie", "movie", true},
        {"TagMusic", "music", true},
        {"TagPicture", "picture", false},
    };
    for (const Default& d : defaults) {
        const std::string name = localized(d.key);
        // An item in Downloads with the localized name is preferred, then one with the plain name.
        // When neither exists the folder stays unset and the tag points at Downloads itself, so no
        // new folder is made here.
        std::optional<std::string> folder = chkFolderName(name);
        if (!folder)
            folder = chkFolderName(d.folder);
        addTagWithName(name, folder, d.iTunes);
    }
    // Without a folder of its own its folder is the Downloads folder.
    RVTag::Ptr other = addTagWithName(localized("TagOther"), std::nullopt, false);
    // insertTag clears this flag on every new tag, so it can only be set afterwards.
    other->setIsOther(true);
    _defaultTag = other;
}

void KavoTagger::resetTags()
{
    _tags.reset();
}

void KavoTagger::resortTags()
{
    if (!_tags || !entity())
        return;
    // The store sorts the kept tags, so that the list is in the order a fresh fetch gives.
    std::set<const Platform::ManagedObject*> kept;
    // Records are matched by address, so a tag that is in the store but not in the list stays out.
    for (const RVTag::Ptr& tag : *_tags)
        kept.insert(tag.get());
    *_tags = _context->fetch<RVTag>(
        kEntity, [&](const Platform::ManagedObject& tag) { return kept.contains(&tag); }, sortDiscriptorByType(1));
}

// "order" settles ties in each sorting; it is the number insertTag gave the tag.
std::vector<Platform::SortDescriptor> KavoTagger::sortDiscriptorByType(int type)
{
    switch (type) {
    case 2:
        return {{"position", true, false}, {"order", true, false}};
    case 3:
        return {{"rating", false, false}, {"order", true, false}};
    default:
        return {{"name", true, true}, {"order", true, false}};
    }
}

RVTag::Ptr KavoTagger::tagWithName(const std::string& name, bool create)
{
    std::vector<RVTag::Ptr> found = tagsExistWithName(name);
    if (!found.empty())
        return found.front();
    return create ? addTagWithName(name) : nullptr;
}

RVTag::Ptr KavoTagger::tagWithNameFromSender(const std::string& name, const std::string& sender)
{
    // The check has to come before tagWithName, which makes the missing tag; asked afterwards, the
    // name would always be found.
    if (tagsExistWithName(name).empty() && _reporter)
        _reporter(sender);
    return tagWithName(name, true);
}

std::vector<RVTag::Ptr> KavoTagger::tagsExistWithName(const std::string& name)
{
    if (!entity())
        return {};
    return _context->fetch<RVTag>(kEntity, [&](const Platform::ManagedObject& tag) {
        return tag.value("name") == Platform::Value(name);
    });
}

RVTag::Ptr KavoTagger::insertTag(const std::string& name, bool allowITines)
{
    if (!entity())
        return nullptr;
    // The list is loaded before the record is inserted. The other way round, the first fetch would
    // already return the new tag and the append below would list it twice, and an empty store
    // would no longer look empty and would miss its default tags.
    std::vector<RVTag::Ptr>& tags = keptTags();
    RVTag::Ptr tag = _context->insertNewObject<RVTag>(kEntity);
    tag->setName(name);
    tag->setRatingValue(0);
    tag->setIsOther(false);
    // The size before the append: the five default tags get 0 to 4, and the next tag gets 5.
    tag->setOrder(int64_t(tags.size()));
    tag->setITunes(allowITines);
    tags.push_back(tag);
    return tag;
}

RVTag::Ptr KavoTagger::addTagWithName(const std::string& name)
{
    const std::vector<RVTag::Ptr>& tags = allTags();
    if (std::any_of(tags.begin(), tags.end(), [&](const RVTag::Ptr& tag) { return tag->name() == name; }))
        return nullptr;
    RVTag::Ptr tag = insertTag(name, true);
    if (!tag)
        return nullptr;
    std::error_code ec;
    // Links in the Downloads path are resolved; when that fails the path is kept as it was given.
    const fs::path resolved = fs::weakly_canonical(_downloads, ec);
    tag->setPath((ec ? _downloads : resolved).string());
    // insertTag put the tag at the end, so the list is sorted again here. The overload with a
    // folder leaves this to its caller, which lets createDefaultTags add five tags and have them
    // sorted once.
    resortTags();
    return tag;
}

RVTag::Ptr KavoTagger::addTagWithName(const std::string& name, const std::optional<std::string>& folder,
                                      bool allowITines)
{
    RVTag::Ptr tag = insertTag(name, allowITines);
    if (!tag)
        return nullptr;
    fs::path path = _downloads;
    if (folder) {
        path /= *folder;
        std::error_code ec;
        fs::create_directories(path, ec);
    }
    tag->setPath(path.string());
    const Platform::Dictionary rules = RVAutoTagHelper::defaultAutoTags();
    // The rule is looked up by the tag's name as passed in, and a name without a dictionary there
    // leaves the filter unset.
    const Platform::Value& rule = Platform::lookup(rules, name);
    if (rule.isDictionary())
        tag->setAutoFilter(*rule.asDictionary());
    return tag;
}

RVTag::Ptr KavoTagger::addNewTag()
{
    if (!entity())
        return nullptr;
    const std::string pattern = localized("NewTagTemplate");
    // Among one name more than there are tags, one is free.
    const size_t tries = _context->fetch(kEntity).size() + 1;
    // With 2 tags there are 3 candidates: the template filled with nothing, with 1 and with 2.
    // Even if the two tags hold the first two names, the third is free.
    for (size_t i = 0; i < tries; ++i) {
        const std::string name = fillTemplate(pattern, i == 0 ? std::string() : std::to_string(i));
        if (tagWithName(name, false))
            continue;
        RVTag::Ptr tag = addTagWithName(name);
        if (tag)
            tag->setIsNew(true);
        return tag;
    }
    return nullptr;
}

std::optional<std::string> KavoTagger::chkFolderName(const std::string& name) const
{
    // A link counts by what it leads to: a dangling one gives the tag no folder.
    const std::optional<fs::path> entry = TagFolders::entryPath(_downloads.string(), name);
    struct stat st {};
    if (!entry || ::stat(entry->c_str(), &st) != 0)
        return std::nullopt;
    return name;
}

RVTag::Ptr KavoTagger::defaultTag()
{
    // The tag is kept once found. While the store has none, each call searches again, so one that
    // turns up later is still picked up.
    if (_defaultTag || !entity())
        return _defaultTag;
    const std::vector<RVTag::Ptr> found = _context->fetch<RVTag>(
        kEntity, [](const Platform::ManagedObject& tag) { return tag.value("isOther").toBool(); });
    if (!found.empty())
        _defaultTag = found.front();
    return _defaultTag;
}

void KavoTagger::incRatingForTag(const RVTag::Ptr& tag)
{
    if (tag)
        tag->setRatingValue(tag->ratingValue() + 1);
}

void KavoTagger::decRatingForTag(const RVTag::Ptr& tag)
{
    if (tag && tag->ratingValue() > 0)
        tag->setRatingValue(tag->ratingValue() - 1);
}

bool KavoTagger::removeTag(const RVTag::Ptr& tag)
{
    // A null tag has to be refused before the comparison, because defaultTag may be null as well.
    if (!tag || !_context || tag == defaultTag())
        return false;
    const RVTag::Ptr fallback = defaultTag();
    for (const RVTask::Ptr& task : tag->allTask()) {
        task->removeTagsObject(tag);
        // The default tag is added before the names are collected, so the file gets its name too.
        if (task->tags().empty() && fallback)
            task->addTagsObject(fallback);
        std::vector<std::string> names;
        for (const RVTag::Ptr& kept : task->tags())
            names.push_back(nameOf(kept));
        // The list still holds the tag being removed, so its name counts among the program's own
        // and can be taken off the file. Dropping the list before this loop would make it look
        // like a tag the user set.
        updateSystemTagsForTask(task, names);
    }
    // The list would otherwise go on holding the deleted record; the next allTags call fetches a
    // new one.
    _tags.reset();
    _context->deleteObject(tag);
    save();
    return true;
}

std::vector<RVTag::Ptr> KavoTagger::allNotITunesTags()
{
    const std::string uploads = localized("MyUploadsTag");
    std::vector<RVTag::Ptr> taken;
    for (const RVTag::Ptr& tag : allTags()) {
        if (!tag->iTunes().toBool()) {
            taken.push_back(tag);
        } else if (tag->name() == uploads) {
            tag->setITunes(false);
            taken.push_back(tag);
        }
    }
    return taken;
}

void KavoTagger::updateSystemTagsForTask(const RVTask::Ptr& task, const std::vector<std::string>& names)
{
    if (!task)
        return;
    const std::string file = task->targetFile();
    if (file.empty())
        return;
    // The names of all listed tags go along with the wanted ones, which is how the program's tags
    // on the file are told from the user's.
    std::vector<std::string> ours;
    for (const RVTag::Ptr& tag : allTags())
        ours.push_back(nameOf(tag));
    updateSystemTags(names, ours, file);
}

void KavoTagger::validateTags()
{
    for (const RVTag::Ptr& tag : allTags()) {
        const std::string folder = RecordPaths::expandTilde(tag->path().value_or(""));
        struct stat st {};
        // mkdir is tried only when stat finds nothing. An empty path skips both and goes straight
        // to Downloads.
        if (!folder.empty() && (::stat(folder.c_str(), &st) == 0 || ::mkdir(folder.c_str(), 0777) == 0))
            continue;
        tag->setPath(_downloads.string());
    }
}

bool KavoTagger::save()
{
    return KavoModel::saveContext(_context);
}
