/*
 * Reads the saved defaults, renames them to task parameters and merges them into the parameters of
 * an add, with a different precedence for different keys.
 */
#include "App/Intake/NewTaskDefaults.h"

#include "Platform/UserDefaults.h"

#include <array>
#include <utility>

using Platform::Dictionary;
using Platform::Value;

namespace NewTaskDefaults {

namespace {

// Saved key -> parameter key.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kCopiedKeys = {{
    {"Tags", "tags"},
    {"ThreadsCount", "threadsCount"},
    {"StartType", "startType"},
}};
constexpr std::array<std::string_view, 2> kWinningKeys = {"threadsCount", "startType"};

bool isNonEmptyText(const Value& value)
{
    return value.asString() && !value.asString()->empty();
}

} // namespace

Dictionary defaultParams(const Platform::UserDefaults& defaults)
{
    // `values` points into this copy, so the copy has to live until the function returns.
    const Value saved = defaults.objectForKey(defaultsKey);
    const Dictionary* values = saved.asDictionary();
    if (!values)
        return {};
    Dictionary params;
    for (const auto& [savedKey, key] : kCopiedKeys)
        if (const Value& value = Platform::lookup(*values, savedKey); !value.isAbsent())
            params.emplace(key, value);
    // An empty folder counts as no choice; otherwise the task would be marked as having a changed
    // folder with no path to go with it.
    if (const Value& folder = Platform::lookup(*values, "Folder"); isNonEmptyText(folder)) {
        params.emplace("ChangedTargetFolder", true);
        params.emplace("savePath", folder);
    }
    return params;
}

Dictionary defaultParamsWithDictionary(const Dictionary& params, const Platform::UserDefaults& defaults)
{
    const Dictionary saved = defaultParams(defaults);
    Dictionary completed = params;
    // Given threadsCount 8 and tags "a", with 4 and "b" saved, the result has threadsCount 4 and
    // tags "a".
    for (std::string_view key : kWinningKeys)
        if (const Value& value = Platform::lookup(saved, key); !value.isAbsent())
            completed.insert_or_assign(std::string(key), value);
    if (const Value& savePath = Platform::lookup(saved, "savePath"); isNonEmptyText(savePath)) {
        completed.insert_or_assign("ChangedTargetFolder", true);
        completed.insert_or_assign("savePath", savePath);
    }
    // The key's presence decides, not its content: an empty tag list in the parameters also keeps
    // the saved tags out.
    if (const Value& tags = Platform::lookup(saved, "tags"); !completed.contains("tags") && !tags.isAbsent())
        completed.emplace("tags", tags);
    return completed;
}

} // namespace NewTaskDefaults
