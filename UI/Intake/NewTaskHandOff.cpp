/*
 * Turns the dialog's state into the dictionary that adds a download or changes a task. Both
 * builders share the rules for tags and for when credentials go out, but they differ in their
 * keys: an add sends url or urls and can mark a chosen folder, while an edit sends URL with the
 * task's uid.
 */
#include "UI/Intake/NewTaskHandOff.h"

#include "App/Intake/LinkCookies.h"

#include <iterator>
#include <utility>

using Platform::Array;
using Platform::Dictionary;
using Platform::Value;

namespace NewTaskHandOff {

namespace {

Array texts(const std::vector<std::string>& values)
{
    return Array(values.begin(), values.end());
}

// The result is never empty. With no tokens and the automatic tag Video, an add sends Video, but
// an edit sends the default tag.
Array tagsOf(const State& state, bool withAutoTags)
{
    if (!state.tokens.empty())
        return texts(state.tokens);
    if (withAutoTags && !state.autoTags.empty())
        return texts(state.autoTags);
    return Array{Value(state.defaultTagName)};
}

bool sendsCredentials(const State& state)
{
    return state.authChecked && state.credentialKeys;
}

} // namespace

// Takes the state by value because the list's strings are moved out of it; a caller that moves its
// state in avoids copying them.
Dictionary addParams(State state)
{
    Dictionary params;
    params.emplace("type", 0);
    params.emplace("isOk", true);
    const bool list = !state.listUrl.empty();
    // A list may hold a hundred thousand links: they move on.
    if (list)
        params.emplace("urls", Array(std::make_move_iterator(state.listUrl.begin()),
                                     std::make_move_iterator(state.listUrl.end())));
    else
        params.emplace("url", state.url);
    params.emplace("useAuthorization", sendsCredentials(state));
    params.emplace("comment", state.comment);
    params.emplace("threadsCount", state.threadsCount);
    params.emplace("startType", state.startType);
    // ChangedTargetFolder marks a folder picked by the user, even when its path is empty and no
    // folder key goes out. A folder that comes from a tag is sent without the mark.
    if (state.chosenFolder) {
        if (!state.chosenFolder->empty())
            params.emplace("folder", *state.chosenFolder);
        params.emplace("ChangedTargetFolder", true);
    } else if (!state.tagFolder.empty()) {
        params.emplace("folder", state.tagFolder);
    }
    if (state.newName)
        params.emplace("newName", *state.newName);
    params.emplace("FileNameChanged", state.fileNameChanged);
    params.emplace("tags", tagsOf(state, true));
    params.emplace("referrer", state.referrer);
    // Only these keys and active_app are taken over from the request; its other entries stay
    // behind.
    for (const std::string_view key : {std::string_view("cookies"), std::string_view("cookie"), LinkCookies::key})
        if (const Value& value = Platform::lookup(state.request, key); !value.isAbsent())
            params.emplace(std::string(key), value);
    if (sendsCredentials(state))
        state.credentialKeys(params);
    if (const Value& app = Platform::lookup(state.request, "active_app"); !app.isAbsent())
        params.emplace("active_app", app);
    params.emplace("sender", list ? "Extension" : "new");
    return params;
}

Dictionary editParams(const State& state)
{
    Dictionary params;
    // Without a uid there is no task to change, so the result is empty and lacks even isOk.
    if (state.uid.isAbsent())
        return params;
    params.emplace("uid", state.uid);
    params.emplace("type", state.type);
    params.emplace("isOk", true);
    params.emplace("URL", state.url);
    params.emplace("useAuthorization", false);
    if (sendsCredentials(state))
        state.credentialKeys(params);
    params.emplace("comment", state.comment);
    params.emplace("threadsCount", state.threadsCount);
    params.emplace("startType", state.startType);
    if (state.newName)
        params.emplace("newName", *state.newName);
    // An empty referrer is left out here, whereas addParams sends it.
    if (!state.referrer.empty())
        params.emplace("referrer", state.referrer);
    params.emplace("tags", tagsOf(state, false));
    // The task's own folder wins over the tag's; with both empty the key is left out.
    const std::string& folder = state.taskFolder.empty() ? state.tagFolder : state.taskFolder;
    if (!folder.empty())
        params.emplace("folder", folder);
    return params;
}

} // namespace NewTaskHandOff
