#pragma once
// The dictionaries the new-download dialog hands on, built key by key from a plain copy of its state, so that
// which keys are present is decided here and nowhere else.

#include "Platform/Value.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace NewTaskHandOff {

struct State {
    std::string url; // getUrl
    std::vector<std::string> listUrl; // list mode: sent as "urls"
    bool authChecked = false; // the check box
    // Adds the stored credentials' keys; empty when the dialog holds no credential dictionary.
    std::function<void(Platform::Dictionary&)> credentialKeys;
    std::string comment;
    int threadsCount = 2;
    int startType = 1;
    // A folder of the pop-up other than the automatic item: its path.
    std::optional<std::string> chosenFolder;
    // Otherwise the folder of the tag that decides it ("" when that tag has none).
    std::string tagFolder;
    std::optional<std::string> newName; // getRename
    bool fileNameChanged = false;
    std::vector<std::string> tokens; // the tag field
    std::vector<std::string> autoTags;
    std::string defaultTagName;
    std::string referrer;
    // The parameters of the request that opened the dialog (none for a menu, list or edit opening).
    Platform::Dictionary request;
    // Editing.
    Platform::Value uid;
    int type = 0;
    std::string taskFolder;
};

// What OK hands on for a new download; "sender" is "Extension" for a list, else "new".
Platform::Dictionary addParams(State state);
// What OK hands on for an edit; empty for a task without an id, which is not sent.
Platform::Dictionary editParams(const State& state);

} // namespace NewTaskHandOff
