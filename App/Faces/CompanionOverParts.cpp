// The companions' face over the companions, the desktop side and the statistics.
#include "App/Companions/Companions.h"
#include "App/Desktop/KavoAgentHelper.h"
#include "App/Faces/WindowFaces.h"
#include "App/Seams/DesktopSide.h"
#include "App/Statistics/UsageStatistics.h"
#include "Platform/Folders.h"

namespace {

// Forwards calls to the parts it is given at construction, so it can be built without an
// AppDelegate.
class CompanionOverParts : public CompanionFace {
public:
    explicit CompanionOverParts(CompanionParts parts) : _parts(parts) {}

    void docMenuEnablePlugin() override { _parts.companions.docMenuEnablePlugin(); }
    void docMenuDisablePlugin() override { _parts.companions.docMenuDisablePlugin(); }
    // Needs none of the parts: the folder to look in comes from Platform::Folders.
    bool isExistAgent() const override { return KavoAgentHelper::isExistAgent(Platform::Folders::applicationFiles()); }
    void runAgent() override { KavoAgentHelper::runAgentWithArgument(_parts.desktop, std::nullopt); }
    // The bool is turned into the number the statistics call takes, 1 or 0.
    void sendAgentState(bool on) override { _parts.statistics.quenloSendAgentState(on ? 1 : 0); }
    void postDistributed(const std::string& name) override { _parts.desktop.postDistributed(name); }
    void openURL(const std::string& url) override { _parts.desktop.openURL(url); }

private:
    // Set once by the constructor and not replaced afterwards, so the face uses the same parts for
    // its whole life.
    CompanionParts _parts;
};

} // namespace

std::unique_ptr<CompanionFace> companionFaceOver(CompanionParts parts)
{
    // Ownership passes to the caller through the base type, the only one visible outside this
    // source.
    return std::make_unique<CompanionOverParts>(parts);
}
