/*
 * Turns task ids and tag indexes into and out of property-list arrays for dragging. Both readers
 * go through one strict integer parser that takes an exclusive upper limit, and a single bad
 * element rejects the whole list. An empty array is valid and gives an empty list, which differs
 * from none.
 */
#include "UI/Controls/TagDragData.h"

#include "Platform/PropertyList.h"

#include <QtCore/QMimeData>

#include <string_view>

namespace TagDragData {

namespace {

// Every element an integer in [0, limit); none otherwise.
std::optional<std::vector<uint64_t>> integersBelow(const QByteArray& bytes, uint64_t limit)
{
    const std::optional<Platform::Value> list =
        Platform::parsePropertyList(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!list || !list->isArray())
        return std::nullopt;
    std::vector<uint64_t> values;
    for (const Platform::Value& element : *list->asArray()) {
        if (!element.isInteger())
            return std::nullopt;
        // The sign is checked first, because the value is read as unsigned from here on.
        if (!element.isUnsigned() && element.toInt64() < 0)
            return std::nullopt;
        const uint64_t value = element.toUInt64();
        if (value >= limit)
            return std::nullopt;
        values.push_back(value);
    }
    return values;
}

} // namespace

std::optional<std::vector<uint32_t>> taskUids(const QMimeData& data)
{
    if (!data.hasFormat(taskMimeType))
        return std::nullopt;
    const std::optional<std::vector<uint64_t>> values =
        integersBelow(data.data(taskMimeType), uint64_t(UINT32_MAX) + 1);
    if (!values)
        return std::nullopt;
    return std::vector<uint32_t>(values->begin(), values->end());
}

QByteArray encodeTagIndexes(const std::vector<int>& indexes)
{
    Platform::Array list;
    for (int index : indexes)
        list.emplace_back(int64_t(index));
    const std::optional<std::string> xml = Platform::propertyListXML(Platform::Value(std::move(list)));
    return xml ? QByteArray::fromStdString(*xml) : QByteArray();
}

std::optional<std::vector<int>> decodeTagIndexes(const QByteArray& bytes, size_t tagCount)
{
    // With no tags the limit is 0, so only an empty array passes.
    const std::optional<std::vector<uint64_t>> values = integersBelow(bytes, tagCount);
    if (!values)
        return std::nullopt;
    return std::vector<int>(values->begin(), values->end());
}

} // namespace TagDragData
