#pragma once
// A node of a files tree: a path with its parent, children, the task it belongs to and what a view shows of it
// (title, dates, size, kind, image). Children are listed on request and never cached. Main thread only.

#include "Platform/Value.h"

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;

class RVFileSystemItem {
public:
    using Ptr = std::shared_ptr<RVFileSystemItem>;

    // The image shown for a file that is not there.
    static constexpr char missingImage[] = ":/images/Uninstaller.svg";

    RVFileSystemItem() = default;
    // Looks at the path once: whether it exists and is a folder; selectable.
    explicit RVFileSystemItem(const std::filesystem::path& path);

    std::filesystem::path filePath;
    std::weak_ptr<RVFileSystemItem> parentNode;
    std::vector<Ptr> childNodes;
    std::optional<uint32_t> uid;
    std::optional<int64_t> fileSize;
    std::optional<Platform::Date> fileDate;
    Platform::Dictionary itemInfo;
    QRectF frame;
    bool isExist = false;
    bool isDir = false;
    bool isSelectable = false;
    bool isGroup = false;

    // One new node per entry of the folder, in the file system's order; empty when it cannot be read. Neither
    // `childNodes` nor the children's parent is set.
    std::vector<Ptr> getChildNodes() const;
    size_t numberOfChildNodes() const { return childNodes.size(); }

    QString title() const;
    QString imageTitle() const { return title(); }
    std::optional<Platform::Date> dateModif() const;
    // `fileDate`, else the modification date; empty without either.
    QString shortDateModifRepresentation() const;
    QString dateModifRepresentation() const;
    // `fileSize`, else the size on disk; "" when both are 0.
    QString fileSizeRepresentation() const;
    // The desktop's description of the file's type, else the "undefinedFileType" text.
    QString fileKind() const;
    // The file's URL when it exists.
    std::optional<QUrl> previewItemURL() const;
    // The file's path when it exists, else the missing-file image.
    QString imageRepresentation() const;
    QString imageUID() const { return imageRepresentation(); }

    // A drag of the nodes: their task ids as one "KavoTaskDataType" item, and their files' URLs.
    static QMimeData* mimeData(const std::vector<Ptr>& items);

    // "~" at the start stands for the home folder.
    static std::filesystem::path expandTilde(const std::filesystem::path& path);

private:
    std::optional<Platform::Date> shownDate() const;
};
