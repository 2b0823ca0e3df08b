#pragma once
// What a drop on the main or compact window does: tasks dragged inside the application and a lone torrent are
// refused, packages open, other files go the open-files way, and text with links goes the Services way.

#include <string>
#include <string_view>
#include <vector>

class QMimeData;

namespace DropDecision {

// The format of tasks dragged out of the task list.
inline constexpr std::string_view KavoTaskDataType = "application/x-kavo-task";
// Copy, link, generic and private: what a drag the controller starts allows.
inline constexpr int sourceOperationMask = 15;

// Whether the drag is taken (as a copy) when it enters.
bool acceptsDrag(const QMimeData& data);

struct Drop {
    enum class Action { None, OpenPackage, OpenFiles, ServiceText } action = Action::None;
    // The answer the drop gives its source.
    bool accepted = false;
    std::vector<std::string> paths; // the package, or the files
    std::string text; // the text with links
};
Drop performDragOperation(const QMimeData& data);

} // namespace DropDecision
