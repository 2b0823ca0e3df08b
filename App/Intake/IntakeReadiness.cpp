/*
 * Tells whether the store's indexes and the tags' compiled rules are in place, and brings them
 * nearer by one timed step a call, indexes before rules.
 */
#include "App/Intake/IntakeReadiness.h"

#include "App/Intake/IntakeParts.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Model/Tags/RVAutoTagHelper.h"

bool IntakeReadiness::isReady(const IntakeParts& parts)
{
    // A store or tagger without a context has nothing to prepare, so that half counts as ready
    // instead of holding the links back.
    return (!parts.tasker.managedObjectContext() || parts.tasker.areIndexesBuilt()) &&
           (!parts.tagger.managedObjectContext() || RVAutoTagHelper::areRulesCompiled(parts.tagger.allTags()));
}

bool IntakeReadiness::getReady(const IntakeParts& parts, std::chrono::steady_clock::time_point deadline)
{
    if (parts.tasker.managedObjectContext() && !parts.tasker.buildIndexes(deadline))
        return false;
    if (!parts.tagger.managedObjectContext())
        return true;
    const std::vector<RVTag::Ptr>& tags = parts.tagger.allTags();
    if (RVAutoTagHelper::areRulesCompiled(tags))
        return true;
    // The time may have run out in buildIndexes; the rules then wait for the next call.
    if (std::chrono::steady_clock::now() < deadline)
        RVAutoTagHelper::compileRules(tags, deadline);
    return false;
}
