/*
 * Compiles tag rules in slices of about ten milliseconds: construction, or a change of
 * autoFilterData in the context, queues a pass, and a pass that compileRules reports unfinished
 * queues the next.
 */
#include "App/Tags/TagRuleCompiles.h"

#include "Model/Tags/KavoTagger.h"
#include "Model/Tags/RVAutoTagHelper.h"

#include <chrono>

TagRuleCompiles::TagRuleCompiles(KavoTagger& tagger, Platform::ObjectContext& context)
    : _tagger(tagger),
      _context(context),
      _ruleChanges(context.addObserver(nullptr, "autoFilterData",
                                       [this](Platform::ManagedObject&, std::string_view) { compileLater(); }))
{
    compileLater();
}

TagRuleCompiles::~TagRuleCompiles()
{
    _context.removeObserver(_ruleChanges);
}

void TagRuleCompiles::compileLater()
{
    if (_sliceWaiting)
        return;
    _sliceWaiting = true;
    _later([this] { compileSlice(); });
}

void TagRuleCompiles::compileSlice()
{
    constexpr auto sliceTime = std::chrono::milliseconds(10);
    // Cleared before compiling, since compileLater does nothing while it is set.
    _sliceWaiting = false;
    if (!RVAutoTagHelper::compileRules(_tagger.allTags(), std::chrono::steady_clock::now() + sliceTime))
        compileLater();
}
