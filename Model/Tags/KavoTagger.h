#pragma once
// The tag manager: the one owner of the tag records. It keeps the sorted list of all tags, makes the
// default tags on a new store, finds, names, rates and removes tags, and writes a task's tags onto its
// file. Main thread only, like the store.

#include "Model/Records/RVTag.h"
#include "Model/Records/RVTask.h"
#include "Platform/ObjectStore/ObjectContext.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KavoTagger {
public:
    // Told of every tag made by name from outside (usage statistics), with the sender.
    using AddedNewTagReporter = std::function<void(const std::string& sender)>;

    // `downloads` is the user's Downloads folder (FindSystemFolder::downloadsDirectory() in the program):
    // the default tags' folders are in it, and it is the folder of a tag without one of its own.
    explicit KavoTagger(std::filesystem::path downloads, AddedNewTagReporter reporter = {});

    void setManagedObjectContext(Platform::ObjectContext* context);
    Platform::ObjectContext* managedObjectContext() const { return _context; }
    const Platform::EntityDescription* entity();

    // All tags, sorted by sortDiscriptorByType(1). A store without tags gets the five default tags first,
    // and is saved; a store that cannot be read gets none. The list stays the same object until
    // resetTags() or removeTag(), which end the reference: hold a copy across them.
    const std::vector<RVTag::Ptr>& allTags();
    void resetTags();
    void resortTags();
    // 1: name (ignoring case), then order; 2: position, then order; 3: rating descending, then order.
    static std::vector<Platform::SortDescriptor> sortDiscriptorByType(int type);

    // The first tag of exactly that name; a missing one is made (addTagWithName) when `create` is set.
    RVTag::Ptr tagWithName(const std::string& name, bool create);
    RVTag::Ptr tagWithName(const std::string& name) { return tagWithName(name, true); }
    // As tagWithName(name), first reporting a tag that has to be made, with the sender.
    RVTag::Ptr tagWithNameFromSender(const std::string& name, const std::string& sender);
    // The tags of exactly that name; empty when none.
    std::vector<RVTag::Ptr> tagsExistWithName(const std::string& name);

    // A new tag in the Downloads folder, without a rule, in the list at its sorted place (not saved);
    // none when the name is taken.
    RVTag::Ptr addTagWithName(const std::string& name);
    // A new tag whose folder is the Downloads folder or the named folder in it (created when missing),
    // with the default rule of its name; appended to the list unsorted (not saved).
    RVTag::Ptr addTagWithName(const std::string& name, const std::optional<std::string>& folder, bool allowITines);
    // A new tag named by the "NewTagTemplate" text with "", 1, 2, ... until the name is free; marked new.
    RVTag::Ptr addNewTag();
    // The name, when an item of that name is in the Downloads folder.
    std::optional<std::string> chkFolderName(const std::string& name) const;

    // The tag whose isOther is set; none when the store has none.
    RVTag::Ptr defaultTag();

    void incRatingForTag(const RVTag::Ptr& tag);
    // Never below 0.
    void decRatingForTag(const RVTag::Ptr& tag);

    // Deletes the tag and saves: its tasks lose it, a task left without a tag gets the default tag, and
    // each task's file tags are rewritten. No, and nothing changes, for the default tag.
    bool removeTag(const RVTag::Ptr& tag);

    // Tags for which the media-library option is not offered: iTunes off, and the "MyUploadsTag" tag,
    // whose flag is cleared on the way (not saved).
    std::vector<RVTag::Ptr> allNotITunesTags();

    // Writes the names as the file tags of the task's file, keeping the tags the user set there.
    void updateSystemTagsForTask(const RVTask::Ptr& task, const std::vector<std::string>& names);

    // A tag whose folder is missing gets it made again (without parents), or else the Downloads folder.
    void validateTags();

    bool save();

    const std::vector<RVTag::Ptr>& selectedTags() const { return _selectedTags; }
    void setSelectedTags(std::vector<RVTag::Ptr> tags) { _selectedTags = std::move(tags); }

private:
    std::vector<RVTag::Ptr>& keptTags();
    RVTag::Ptr insertTag(const std::string& name, bool allowITines);
    void createDefaultTags();

    std::filesystem::path _downloads;
    AddedNewTagReporter _reporter;
    Platform::ObjectContext* _context = nullptr;
    const Platform::EntityDescription* _entity = nullptr;
    std::optional<std::vector<RVTag::Ptr>> _tags;
    RVTag::Ptr _defaultTag;
    std::vector<RVTag::Ptr> _selectedTags;
};
