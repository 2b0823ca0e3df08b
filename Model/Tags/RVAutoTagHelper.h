#pragma once
// The auto-tag rules: which tags a new download gets by its URL, referrer, file name, comment, kind and
// size; the default tags' rules, the fields the rule editor offers and the file-kind groups of the
// "AutoTags" property list. Class operations only; main thread only.

#include "Platform/Value.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class RVTag;

class RVAutoTagHelper {
public:
    RVAutoTagHelper() = delete;

    // Where the "AutoTags" list is read from: the copy compiled into the program (":/AutoTags.plist")
    // unless set otherwise. Drops the kept field list.
    static void setAutoTagsFile(std::filesystem::path file);

    // The rules of the default tags, keyed by their localized names ("TagMovie", "TagMusic",
    // "TagApplication", "TagPicture").
    static Platform::Dictionary defaultAutoTags();

    // The fields of a rule: file name, comment, URL, referrer, size and kind, in that order, each
    // {"name", "compare_object", "type"[, "subtype", "enum", "enumLoc", "enum_objects", "objectClassKey"]}.
    // Built on first use and kept.
    static const Platform::Array& predicateOptionsForTag();

    // The tags whose rule holds for the download, in the order given; empty when none does. A rule not compiled as
    // it stands is compiled first. The object
    // holds "url", "targetFileName", "extensions" (a one-element list: the lower-cased extension) and,
    // when there are some, "referrer" and "commentRepresentation".
    static std::vector<std::shared_ptr<RVTag>> autoTagsForObject(const Platform::Dictionary& object,
                                                                 const std::vector<std::shared_ptr<RVTag>>& tags);

    // Compiles the rules of `tags` that changed since they were last compiled (or never were), at least one, until
    // the deadline; true once none is left. A rule at its bounds takes tens of milliseconds to compile: what changes
    // the rules compiles them a slice a pass, and what tags new downloads waits for them, rather than
    // autoTagsForObject compiling them all in one pass.
    static bool compileRules(const std::vector<std::shared_ptr<RVTag>>& tags,
                             std::chrono::steady_clock::time_point deadline);
    // Whether autoTagsForObject would compile none of the rules of `tags`.
    static bool areRulesCompiled(const std::vector<std::shared_ptr<RVTag>>& tags);

    // The extensions of the first group of that name, read anew at each call; none without such a group.
    static std::optional<Platform::Array> getExtensionsForTag(std::string_view name);
    // The file-kind groups [{"description", "extensions"}] in file order, read anew; empty when unreadable.
    static Platform::Array fileKindGroups();
};
