#pragma once
// Compiles the tags' rules in the passes after they change (the store opened, a rule edited, a tag made with one)
// rather than at the next new download: a rule at its bounds takes tens of milliseconds to compile, and twenty of
// them would hold that download's pass most of a second. A slice a pass, at least a rule each. Main thread only.

#include "App/Events/Later.h"
#include "Platform/ObjectStore/ObjectContext.h"

class KavoTagger;

class TagRuleCompiles {
public:
    // Follows the rules of the tagger's store (both must outlive this); the stored ones are compiled in the passes
    // after.
    TagRuleCompiles(KavoTagger& tagger, Platform::ObjectContext& context);
    ~TagRuleCompiles();
    TagRuleCompiles(const TagRuleCompiles&) = delete;
    TagRuleCompiles& operator=(const TagRuleCompiles&) = delete;

private:
    void compileLater();
    void compileSlice();

    KavoTagger& _tagger;
    Platform::ObjectContext& _context;
    Platform::ObjectContext::ObserverId _ruleChanges;
    bool _sliceWaiting = false;
    // Last: its end drops the slice still waiting.
    Later _later;
};
