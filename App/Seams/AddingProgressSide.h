#pragma once
// What the controller asks of a batch's progress window. Until it exists nothing shows and nothing cancels.

#include <cstddef>
#include <functional>

// Main thread only.
class AddingProgressSide {
public:
    virtual ~AddingProgressSide() = default;

    // Shown (it may run modally until closed), its maximum, its value, closed. Its cancel button calls
    // `onCancel`.
    virtual void showAddingProgress(std::function<void()> onCancel) { (void)onCancel; }
    virtual void setAddingProgressCount(size_t count) { (void)count; }
    virtual void updateAddingProgress(size_t value) { (void)value; }
    virtual void closeAddingProgress() {}
};
