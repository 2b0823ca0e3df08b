// The companions' face over the application's companions, its desktop side and its statistics.
#include "App/AppDelegate.h"
#include "App/Companions/Companions.h"
#include "App/Desktop/KavoAgentHelper.h"
#include "App/Faces/WindowFaces.h"
#include "App/Seams/DesktopSide.h"
#include "App/Statistics/UsageStatistics.h"

namespace {

// Reaches the parts through the AppDelegate at each call instead of keeping them, so a call works
// with whatever the accessor returns at that moment.
class CompanionOverApp : public CompanionFace {
public:
    explicit CompanionOverApp(AppDelegate& app) : _app(app) {}

    void docMenuEnablePlugin() override { _app.companions().docMenuEnablePlugin(); }
    void docMenuDisablePlugin() override { _app.companions().docMenuDisablePlugin(); }
    bool isExistAgent() const override { return KavoAgentHelper::isExistAgent(_app.applicationFilesDirectory()); }
    // Passes nullopt, so the agent is started without an argument.
    void runAgent() override { KavoAgentHelper::runAgentWithArgument(_app.desktop(), std::nullopt); }
    // The statistics call takes the state as a number: 1 for on, 0 for off.
    void sendAgentState(bool on) override { _app.statistics().quenloSendAgentState(on ? 1 : 0); }
    void postDistributed(const std::string& name) override { _app.desktop().postDistributed(name); }
    void openURL(const std::string& url) override { _app.desktop().openURL(url); }

private:
    // Held by reference, so the application must outlive this face.
    AppDelegate& _app;
};

} // namespace

std::unique_ptr<CompanionFace> companionFaceOf(AppDelegate& app)
{
    // The caller owns the result and sees it only as a CompanionFace, since the class is local to
    // this source.
    return std::make_unique<CompanionOverApp>(app);
}
