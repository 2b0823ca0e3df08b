#include "App/Intake/IntakeReadiness.h"

#include "App/Seams/IntakeTasks.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Model/Tags/RVAutoTagHelper.h"

bool IntakeReadiness::isReady(IntakeTasks& tasks)
{
    return (!tasks.tasker() || tasks.tasker()->areIndexesBuilt()) &&
           (!tasks.tagger() || RVAutoTagHelper::areRulesCompiled(tasks.tagger()->allTags()));
}

bool IntakeReadiness::getReady(IntakeTasks& tasks, std::chrono::steady_clock::time_point deadline)
{
    if (tasks.tasker() && !tasks.tasker()->buildIndexes(deadline))
        return false;
    if (!tasks.tagger())
        return true;
    const std::vector<RVTag::Ptr>& tags = tasks.tagger()->allTags();
    if (RVAutoTagHelper::areRulesCompiled(tags))
        return true;
    if (std::chrono::steady_clock::now() < deadline)
        RVAutoTagHelper::compileRules(tags, deadline);
    return false;
}
