#include "Model/Tags/RVAutoTagHelper.h"

#include "Model/ModelLog.h"
#include "Model/Records/RVTag.h"
#include "Model/Tags/AutoTagRule.h"
#include "Platform/LocalizedStrings.h"
#include "Platform/PropertyList.h"

#include <QtCore/QDebug>

using Platform::Array;
using Platform::Dictionary;
using Platform::Value;

namespace {

std::filesystem::path& autoTagsFile()
{
    static std::filesystem::path file = ":/AutoTags.plist";
    return file;
}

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
    if (!groups || !groups->isArray()) {
        qCWarning(kavoModel).noquote() << "The file-kind groups" << QString::fromStdString(autoTagsFile().string())
                                       << "are unreadable:" << QString::fromStdString(error);
        return {};
    }
    return std::move(*groups->asArray());
}

std::string localized(std::string_view key)
{
    return Platform::localizedStringForKey(key);
}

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
    std::string referrer = localized("lblNewTaskReferer");
    if (!referrer.empty() && referrer.back() == ':')
        referrer.pop_back();
    Array names, labels, extensions;
    for (const Value& group : readGroups()) {
        const std::string* description = group["description"].asString();
        if (!description)
            continue;
        names.emplace_back(*description);
        labels.emplace_back(localized(*description + "_filter"));
        extensions.emplace_back(group["extensions"].toArray());
    }
    return Array{
        textField(localized("prefTagName"), "targetFileName"),
        textField(localized("lblTagPredicateDescr"), "commentRepresentation"),
        textField(localized("URL"), "url"),
        textField(referrer, "referrer"),
        Dictionary{{"name", localized("FTPFileList_size")},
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

void RVAutoTagHelper::setAutoTagsFile(std::filesystem::path file)
{
    autoTagsFile() = std::move(file);
    keptOptions().reset();
}

Dictionary RVAutoTagHelper::defaultAutoTags()
{
    return Dictionary{
        {localized("TagMovie"), extensionRule("Movie", "video")},
        {localized("TagMusic"), extensionRule("Music", "music")},
        {localized("TagApplication"), extensionRule("Application", "applications")},
        {localized("TagPicture"), extensionRule("Picture", "images")},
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
        const std::optional<Dictionary> rule = tag ? tag->autoFilter() : std::nullopt;
        if (!rule)
            continue;
        const std::optional<AutoTagRule> built = AutoTagRule::fromDictionary(*rule, predicateOptionsForTag());
        if (built && built->evaluate(object))
            matching.push_back(tag);
    }
    return matching;
}

std::optional<Array> RVAutoTagHelper::getExtensionsForTag(std::string_view name)
{
    for (const Value& group : readGroups())
        if (group["description"] == Value(name))
            return group["extensions"].isArray() ? std::optional<Array>(group["extensions"].toArray()) : std::nullopt;
    return std::nullopt;
}

Array RVAutoTagHelper::fileKindGroups()
{
    return readGroups();
}
