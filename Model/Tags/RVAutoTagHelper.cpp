/*
 * Matches a download, given as a dictionary of its fields, against the tags' rules and returns the
 * tags that hold. A stored rule passes the bounds check, is compiled against the field list and is
 * then kept per tag, so later downloads go straight to evaluation. A change to a tag's rule marks
 * its entry stale, and the next use compiles it again; callers can do that work ahead of time in
 * slices. The list's path, the field list and the compiled rules are function statics without a
 * lock, so calls must stay on one thread.
 */
#include "Model/Tags/RVAutoTagHelper.h"

#include "Model/ModelLog.h"
#include "Model/Records/RVTag.h"
#include "Model/Tags/AutoTagRule.h"
#include "Model/Tags/RuleBounds.h"
#include "Platform/LocalizedStrings.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "Platform/PropertyList.h"

#include <QtCore/QDebug>

#include <algorithm>
#include <unordered_map>

using Platform::Array;
using Platform::Dictionary;
using Platform::Value;

namespace {

std::filesystem::path& autoTagsFile()
{
    static std::filesystem::path file = ":/AutoTags.plist";
    return file;
}

// Empty means not built yet, which differs from a built list; resetting it makes the next
// predicateOptionsForTag build anew.
std::optional<Array>& keptOptions()
{
    static std::optional<Array> options;
    return options;
}

// The groups [{"description", "extensions"}]; empty when the list is missing or unreadable.
Array readGroups()
{
    std::string error;
    std::optional<Value> groups = Platform::readPropertyList(autoTagsFile(), &error);
    // A list of another type than an array is treated like a failed read: a warning, then no
    // groups.
    if (!groups || !groups->isArray()) {
        qCWarning(kavoModel).noquote() << "The file-kind groups" << QString::fromStdString(autoTagsFile().string())
                                       << "are unreadable:" << QString::fromStdString(error);
        return {};
    }
    return std::move(*groups->asArray());
}

std::string localizedText(std::string_view key)
{
    return Platform::localizedStringForKey(key);
}

// A tag's rule as last compiled. Compiled again only when the tag's stored rule (or the field list) changes:
// a rule of many megabytes, or many tags, would otherwise be parsed for every tag of every new download.
// The fields of the rules offer no date, so a compiled rule does not age.
struct CompiledRule {
    std::weak_ptr<RVTag> tag;
    std::optional<AutoTagRule> rule;
    bool stale = false;
};

// Keyed by the tag's address, which a later tag may reuse once the first is gone. An entry
// therefore counts only when its weak pointer still locks to the very tag asked for.
std::unordered_map<const RVTag*, CompiledRule>& compiledRules()
{
    static std::unordered_map<const RVTag*, CompiledRule> rules;
    return rules;
}

std::optional<AutoTagRule> compile(const RVTag& tag)
{
    const RuleBounds::StoredRule stored = RuleBounds::storedRule(tag);
    // A tag without a rule has an empty refusal and passes silently; the warning is for rules over
    // a bound.
    if (!stored.refusal.empty())
        qCWarning(kavoModel).noquote() << "The rule of the tag" << QString::fromStdString(tag.name().value_or(""))
                                       << "is not used:" << QString::fromStdString(stored.refusal);
    return stored.rule ? AutoTagRule::fromDictionary(*stored.rule, RVAutoTagHelper::predicateOptionsForTag())
                       : std::nullopt;
}

// The kept entry of a tag in a store, compiled as its rule stands now.
CompiledRule& compiledEntry(const std::shared_ptr<RVTag>& tag, Platform::ObjectContext& context)
{
    auto& rules = compiledRules();
    auto found = rules.find(tag.get());
    // The second test catches an entry left by a dead tag whose address this tag now has.
    if (found == rules.end() || found->second.tag.lock() != tag) {
        // Tags that are gone take their rules with them.
        std::erase_if(rules, [](const auto& entry) { return entry.second.tag.expired(); });
        // The erase above may have invalidated `found`, so it is set anew here.
        found = rules.insert_or_assign(tag.get(), CompiledRule{tag, compile(*tag)}).first;
        // The observer captures the address and looks the entry up when called, since the entry
        // may have been erased by then. It just sets the mark, so several edits in a row cost one
        // compile at the next use.
        context.addObserver(tag.get(), "autoFilterData", [key = tag.get()](Platform::ManagedObject&, std::string_view) {
            if (const auto entry = compiledRules().find(key); entry != compiledRules().end())
                entry->second.stale = true;
        });
    } else if (found->second.stale) {
        // The fresh entry starts with stale off; the observer added earlier goes on serving it, as
        // it finds entries by address.
        found->second = CompiledRule{tag, compile(*tag)};
    }
    return found->second;
}

// Whether the tag's rule is compiled as it stands; a tag outside a store is compiled at each use, so never waits.
bool isCompiled(const std::shared_ptr<RVTag>& tag)
{
    // Null tags count as compiled too, so compileRules can dereference the tags and contexts that
    // get past this test.
    if (!tag || !tag->managedObjectContext())
        return true;
    const auto found = compiledRules().find(tag.get());
    return found != compiledRules().end() && !found->second.stale && found->second.tag.lock() == tag;
}

// The tag's compiled rule; none when it has none. A tag outside a store is compiled into `uncompiled` each time.
const AutoTagRule* compiledRule(const std::shared_ptr<RVTag>& tag, std::optional<AutoTagRule>& uncompiled)
{
    Platform::ObjectContext* context = tag->managedObjectContext();
    if (!context) {
        uncompiled = compile(*tag);
        return uncompiled ? &*uncompiled : nullptr;
    }
    // The pointer returned leads into the kept entry, so it holds until that entry is compiled
    // again or erased.
    const CompiledRule& entry = compiledEntry(tag, *context);
    return entry.rule ? &*entry.rule : nullptr;
}

// A rule of one row: the download's extensions must be those of the group. The row stores the
// group's name, not its extensions.
Value extensionRule(std::string_view name, std::string_view group)
{
    return Dictionary{
        {"name", name},
        {"predicate",
         Dictionary{{"firstItem", "All"},
                    {"predicateItems",
                     Array{Dictionary{{"compare_object", "extensions"}, {"compareType", "is"}, {"value", group}}}}}},
    };
}

Value textField(std::string_view label, std::string_view key)
{
    return Dictionary{{"name", label}, {"compare_object", key}, {"type", "string"}};
}

Array buildOptions()
{
    std::string referrer = localizedText("lblNewTaskReferer");
    // The label is shared with a form where it may end in a colon: "Referrer:" becomes "Referrer"
    // here.
    if (!referrer.empty() && referrer.back() == ':')
        referrer.pop_back();
    // Three parallel lists: one index gives a group's stored name, shown label and extensions. A
    // group without a description is skipped before any of them grows, which keeps the indexes in
    // step.
    Array names, labels, extensions;
    for (const Value& group : readGroups()) {
        const std::string* description = group["description"].asString();
        if (!description)
            continue;
        names.emplace_back(*description);
        // A group described as "video" takes its label from the key "video_filter".
        labels.emplace_back(localizedText(*description + "_filter"));
        extensions.emplace_back(group["extensions"].toArray());
    }
    return Array{
        textField(localizedText("prefTagName"), "targetFileName"),
        textField(localizedText("lblTagPredicateDescr"), "commentRepresentation"),
        textField(localizedText("URL"), "url"),
        textField(referrer, "referrer"),
        Dictionary{{"name", localizedText("FTPFileList_size")},
                   {"compare_object", "fileSize"},
                   {"type", "number"},
                   {"subtype", "size"}},
        Dictionary{{"name", Platform::localizedStringForKey("Kind", {}, "Localizable_predicate_editor")},
                   {"compare_object", "extensions"},
                   {"type", "enum"},
                   {"subtype", "doubleEnum"},
                   {"enum", std::move(names)},
                   {"enumLoc", std::move(labels)},
                   {"enum_objects", std::move(extensions)},
                   {"objectClassKey", kArrayClass}},
    };
}

} // namespace

// Compiled rules were built against the old field list, so they go with it. References returned
// earlier by predicateOptionsForTag dangle after this call.
void RVAutoTagHelper::setAutoTagsFile(std::filesystem::path file)
{
    autoTagsFile() = std::move(file);
    keptOptions().reset();
    compiledRules().clear();
}

Dictionary RVAutoTagHelper::defaultAutoTags()
{
    return Dictionary{
        {localizedText("TagMovie"), extensionRule("Movie", "video")},
        {localizedText("TagMusic"), extensionRule("Music", "music")},
        {localizedText("TagApplication"), extensionRule("Application", "applications")},
        {localizedText("TagPicture"), extensionRule("Picture", "images")},
    };
}

const Array& RVAutoTagHelper::predicateOptionsForTag()
{
    std::optional<Array>& options = keptOptions();
    if (!options)
        options = buildOptions();
    return *options;
}

std::vector<std::shared_ptr<RVTag>> RVAutoTagHelper::autoTagsForObject(const Dictionary& object,
                                                                       const std::vector<std::shared_ptr<RVTag>>& tags)
{
    std::vector<std::shared_ptr<RVTag>> matching;
    for (const std::shared_ptr<RVTag>& tag : tags) {
        if (!tag)
            continue;
        // Declared outside the call because `rule` may point into it; it must live until evaluate
        // is done.
        std::optional<AutoTagRule> uncompiled;
        const AutoTagRule* rule = compiledRule(tag, uncompiled);
        if (rule && rule->evaluate(object))
            matching.push_back(tag);
    }
    return matching;
}

// The deadline is checked only after one rule has been compiled, so repeated calls always get on.
// With three stale rules and a deadline already past, the first call compiles one and returns
// false, the second does the same, and the third compiles the last and returns true.
bool RVAutoTagHelper::compileRules(const std::vector<std::shared_ptr<RVTag>>& tags,
                                   std::chrono::steady_clock::time_point deadline)
{
    bool compiledOne = false;
    for (const std::shared_ptr<RVTag>& tag : tags) {
        if (isCompiled(tag))
            continue;
        if (compiledOne && std::chrono::steady_clock::now() >= deadline)
            return false;
        // The context is not null here: isCompiled answers true for a tag outside a store.
        compiledEntry(tag, *tag->managedObjectContext());
        compiledOne = true;
    }
    return true;
}

bool RVAutoTagHelper::areRulesCompiled(const std::vector<std::shared_ptr<RVTag>>& tags)
{
    // Compiles nothing itself; an empty list gives true.
    return std::all_of(tags.begin(), tags.end(), isCompiled);
}

std::optional<Array> RVAutoTagHelper::getExtensionsForTag(std::string_view name)
{
    // The first group of that name decides: if its extensions are not a list the answer is none,
    // even when a later group has the same name.
    for (const Value& group : readGroups())
        if (group["description"] == Value(name))
            return group["extensions"].isArray() ? std::optional<Array>(group["extensions"].toArray()) : std::nullopt;
    return std::nullopt;
}

Array RVAutoTagHelper::fileKindGroups()
{
    return readGroups();
}
