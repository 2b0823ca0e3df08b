// The tag panel's face over the store's tag manager and the view the windows keep current.
#include "App/Faces/WindowFaces.h"
#include "App/Store/TaskStore.h"
#include "App/TaskList/ViewState.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"

namespace {

class TagPanelOverTagger : public TagPanelFace {
public:
    explicit TagPanelOverTagger(TagPanelParts parts) : _parts(std::move(parts)) {}

    std::vector<RVTag::Ptr> allTags() const override
    {
        return isStoreOpen() ? _parts.store.tagger().allTags() : std::vector<RVTag::Ptr>{};
    }
    std::vector<RVTag::Ptr> selectedTags() const override
    {
        return isStoreOpen() ? _parts.store.tagger().selectedTags() : std::vector<RVTag::Ptr>{};
    }
    void selectTags(const std::vector<RVTag::Ptr>& tags) override
    {
        if (isStoreOpen())
            _parts.store.tagger().setSelectedTags(tags);
    }
    void selectedTagsChanged(const std::vector<RVTag::Ptr>& tags) override { _parts.selectedTagsChanged(tags); }

    RVTask::Ptr taskWithUid(uint32_t uid) const override
    {
        return isStoreOpen() ? _parts.store.tasker().taskWithUID(uid) : nullptr;
    }
    std::vector<uint32_t> selectedTaskUids() const override { return _parts.viewState.selectedTasksUids(); }

private:
    // None when the store could not be opened; the panel then shows no tags.
    bool isStoreOpen() const { return _parts.store.context() != nullptr; }

    TagPanelParts _parts;
};

} // namespace

std::unique_ptr<TagPanelFace> tagPanelFaceOver(TagPanelParts parts)
{
    return std::make_unique<TagPanelOverTagger>(std::move(parts));
}
