/*
 * Carries the new-download defaults between the user defaults and the dialog as one dictionary
 * under a single key. Applying hands the saved values to the callbacks in a fixed order; a private
 * exception ends the run at the first value of the wrong type, and the whole entry is then
 * dropped. Storing builds the dictionary afresh, so a key it leaves out counts as not saved at the
 * next opening.
 */
#include "UI/Intake/NewTaskDefaultsForm.h"

#include "App/Intake/NewTaskDefaults.h"
#include "Platform/UserDefaults.h"

using Platform::Dictionary;
using Platform::Value;

namespace NewTaskDefaultsForm {

namespace {

struct WrongType {};

const Value& present(const Dictionary& saved, std::string_view key)
{
    return Platform::lookup(saved, key);
}

int64_t integer(const Value& value)
{
    if (!value.isInteger() && !value.isReal())
        throw WrongType{};
    return value.toInt64();
}

// One entry that is not text fails the whole list, so setTags gets either all the names or no
// call.
std::vector<std::string> names(const Value& value)
{
    const Platform::Array* array = value.asArray();
    if (!array)
        throw WrongType{};
    std::vector<std::string> result;
    for (const Value& name : *array) {
        if (!name.asString())
            throw WrongType{};
        result.push_back(*name.asString());
    }
    return result;
}

void applyAll(const Dictionary& saved, const Controls& controls)
{
    if (const Value& tags = present(saved, "Tags"); !tags.isAbsent())
        controls.setTags(names(tags));
    // A count n is item n - 1; none saved, or 0, is two connections.
    const Value& threads = present(saved, "ThreadsCount");
    const int64_t count = threads.isAbsent() ? 0 : integer(threads);
    // A saved 4 gives index 3; a negative count ends at index 1, as 0 does.
    controls.setThreadsIndex(count > 0 ? int(count - 1) : 1);
    // The key's presence decides, not its value: store writes it with the box off too, so a saved
    // false still leads to the lookup.
    if (!present(saved, "UseAutorization").isAbsent())
        controls.takeCredentials(saved);
    const Value& startType = present(saved, "StartType");
    controls.setStartType(startType.isAbsent() ? 1 : int(integer(startType)));
    const Value& folder = present(saved, "Folder");
    if (!folder.isAbsent() && !folder.asString())
        throw WrongType{};
    controls.setFolder(folder.toString());
}

} // namespace

bool apply(Platform::UserDefaults& defaults, const Controls& controls)
{
    const Value saved = defaults.objectForKey(NewTaskDefaults::defaultsKey);
    if (saved.isAbsent())
        return true;
    try {
        if (!saved.asDictionary())
            throw WrongType{};
        applyAll(*saved.asDictionary(), controls);
        return true;
    } catch (const WrongType&) {
        // With the entry gone, the next call finds nothing saved and returns true.
        defaults.removeObjectForKey(NewTaskDefaults::defaultsKey);
        defaults.synchronize();
        return false;
    }
}

void store(Platform::UserDefaults& defaults, const Values& values)
{
    Dictionary saved;
    if (!values.tags.empty())
        saved.emplace("Tags", Platform::Array(values.tags.begin(), values.tags.end()));
    saved.emplace("ThreadsCount", values.threadsCount);
    saved.emplace("UseAutorization", values.authChecked);
    if (values.authChecked && values.credentialKeys)
        values.credentialKeys(saved);
    saved.emplace("StartType", values.startType);
    saved.emplace("Folder", values.folder);
    defaults.setObject(saved, NewTaskDefaults::defaultsKey);
    defaults.synchronize();
}

} // namespace NewTaskDefaultsForm
