/*
 * Decides on a finished task in two steps, first the flag and the stored preference, then the
 * task's type and its file's extension, and calls the stored function when both pass.
 */
#include "UI/MainWindow/About/MirvanePromotion.h"

#include "Model/Tags/RVAutoTagHelper.h"
#include "Platform/UserDefaults.h"
#include "UI/MainWindow/About/AdvScriptBridge.h"
#include "UI/MainWindow/About/AdvWindowController.h"

#include <QtCore/QFileInfo>

namespace {

bool isVideoFile(const std::string& fileName)
{
    // Takes what follows the last dot: "clip.part.mp4" gives "mp4". A name without a dot gives an
    // empty suffix and is no video.
    const std::string extension = QFileInfo(QString::fromStdString(fileName)).suffix().toStdString();
    const std::optional<Platform::Array> videos = RVAutoTagHelper::getExtensionsForTag("video");
    return videos && !extension.empty() &&
           std::any_of(videos->begin(), videos->end(),
                       [&](const Platform::Value& video) { return video.toString() == extension; });
}

} // namespace

MirvanePromotion::MirvanePromotion(std::function<void()> checkMirvaneAdv) : _checkMirvaneAdv(std::move(checkMirvaneAdv))
{
    if (!_checkMirvaneAdv)
        _checkMirvaneAdv = [] { (new AdvWindowController())->checkMirvaneAdv(); };
}

void MirvanePromotion::showMirvaneAdv(const RVTask& task)
{
    if (_isMirvaneAdvConsidered ||
        Platform::UserDefaults::standardUserDefaults().integerForKey(AdvScriptBridge::dontShowMirvaneAdvKey) != 0)
        return;
    if (task.typeValue() == 0 && isVideoFile(task.targetFileName()))
        _checkMirvaneAdv();
    // Set for a task that failed the test too, so a first completion that is no video still ends
    // the matter.
    _isMirvaneAdvConsidered = true;
}
