#include "App/Intake/PlannedPackages.h"

#include "App/Intake/NewTaskPlan.h"
#include "App/Intake/TaskNames.h"
#include "Model/Records/TaskWrapper.h"

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace PlannedPackages {

void make(NewTaskPlan& plan)
{
    plan.targetPath.reset();
    if (!plan.name)
        return;
    const std::optional<fs::path> target = TaskNames::pathInFolder(plan.folder, *plan.name);
    if (!target)
        return;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(*target, ec)))
        return;
    // Only a package this call makes is the plan's: one already there may be another task's.
    if (::mkdir(TaskWrapper::pathForTarget(*target).c_str(), 0777) == 0)
        plan.targetPath = target;
}

void drop(const NewTaskPlan& plan)
{
    if (plan.targetPath)
        ::rmdir(TaskWrapper::pathForTarget(*plan.targetPath).c_str());
}

} // namespace PlannedPackages
