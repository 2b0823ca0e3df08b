/*
 * Pure arithmetic on heights: the caller passes the window's height and applies the result.
 */
#include "UI/Intake/NewTaskHeights.h"

namespace NewTaskHeights {

namespace {
constexpr int tableHeight = 85;
}

std::optional<int> forUrlLayout(int height, bool boxOn)
{
    if (height >= 340 && height <= 385)
        return std::nullopt;
    return boxOn ? 470 : 385;
}

int forEdit(bool boxOn)
{
    return boxOn ? 480 : atLoad;
}

int forBox(int height, bool boxOn)
{
    // 385 grows to 470, and a second call with the box still on leaves 470.
    if (boxOn && height <= 400)
        return height + tableHeight;
    if (!boxOn && height > 400)
        return height - tableHeight;
    return height;
}

} // namespace NewTaskHeights
