// The tag panel's face over the store's tag manager and the view the windows keep current.
#include "App/AppDelegate.h"
#include "App/Faces/WindowFaces.h"
#include "App/TaskList/ViewState.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"

namespace {

class TagPanelOverTagger : public TagPanelFace {
public:
    explicit TagPanelOverTagger(AppDelegate& app) : _app(app) {}

    std::vector<RVTag::Ptr> allTags() const override
    {
        return _app.tagger() ? _app.tagger()->allTags() : std::vector<RVTag::Ptr>{};
    }
    std::vector<RVTag::Ptr> selectedTags() const override
    {
        return _app.tagger() ? _app.tagger()->selectedTags() : std::vector<RVTag::Ptr>{};
    }
    void selectTags(const std::vector<RVTag::Ptr>& tags) override
    {
        if (_app.tagger())
            _app.tagger()->setSelectedTags(tags);
    }
    void selectedTagsChanged(const std::vector<RVTag::Ptr>& tags) override { _app.selectedTagsChanged(tags); }

    RVTask::Ptr taskWithUid(uint32_t uid) const override
    {
        return _app.tasker() ? _app.tasker()->taskWithUID(uid) : nullptr;
    }
    std::vector<uint32_t> selectedTaskUids() const override { return _app.viewState().selectedTasksUids(); }

private:
    AppDelegate& _app;
};

} // namespace

std::unique_ptr<TagPanelFace> tagPanelFaceOf(AppDelegate& app)
{
    return std::make_unique<TagPanelOverTagger>(app);
}
