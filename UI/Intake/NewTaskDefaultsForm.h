#pragma once
// The dialog's side of "NewTaskDefaults": applying the saved values to the controls and saving them from the
// controls. (Downloads added without the dialog read them through App/Intake/NewTaskDefaults.)

#include "Platform/Value.h"

#include <functional>
#include <string>
#include <vector>

namespace Platform {
class UserDefaults;
}

namespace NewTaskDefaultsForm {

// The controls the saved values go to, in the order they are applied.
struct Controls {
    std::function<void(const std::vector<std::string>& names)> setTags;
    std::function<void(int index)> setThreadsIndex;
    // Only when "UseAutorization" is saved: looks the saved cookie and login up.
    std::function<void(const Platform::Dictionary& saved)> takeCredentials;
    std::function<void(int index)> setStartType;
    // "" for the automatic item.
    std::function<void(const std::string& path)> setFolder;
};

// Applies the saved values in order. A value of the wrong type stops there and removes "NewTaskDefaults";
// what was applied before it stays. False then.
bool apply(Platform::UserDefaults& defaults, const Controls& controls);

struct Values {
    std::vector<std::string> tags;
    int threadsCount = 2;
    bool authChecked = false;
    int startType = 1;
    std::string folder; // "" for the automatic item
    // Adds the chosen credentials' keys; called only with the box on.
    std::function<void(Platform::Dictionary&)> credentialKeys;
};
// "btnNewTaskSetAsDefaults": writes "NewTaskDefaults" and synchronises.
void store(Platform::UserDefaults& defaults, const Values& values);

} // namespace NewTaskDefaultsForm
