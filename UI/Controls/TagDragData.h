#pragma once
// What drags between our lists carry. Both kinds are property-list arrays of integers, read strictly: drag data
// may come from any program, so anything but such an array of values in range is refused as a whole.

#include <QtCore/QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

class QMimeData;

namespace TagDragData {

// Task rows: every dragged task's id.
inline constexpr char taskMimeType[] = "KavoTaskDataType";
// Tag rows: indexes into the tag manager's tags.
inline constexpr char tagMimeType[] = "KavoTagDataType";

// None when the drag carries no task ids or they are malformed (not an array, an element not an integer or
// outside the id range).
std::optional<std::vector<uint32_t>> taskUids(const QMimeData& data);

QByteArray encodeTagIndexes(const std::vector<int>& indexes);
// None when malformed or when an index lies outside [0, tagCount).
std::optional<std::vector<int>> decodeTagIndexes(const QByteArray& bytes, size_t tagCount);

} // namespace TagDragData
