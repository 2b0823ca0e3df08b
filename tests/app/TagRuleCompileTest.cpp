// A tag's rule is compiled in the passes after it changes (the store opened, a rule edited), not at the next new
// download: a rule as large as a rule may be takes tens of milliseconds to compile, twenty of them most of a second.
// A link that comes while they compile waits for them and meets them as they stand. Told by what the store holds, by
// what the dialog is shown and by a heartbeat that posts itself once per pass of the loop, never by the clock.
#include "ArrivalFixture.h"

#include "App/Intake/UrlIntake.h"
#include "App/Scripting/KavoApplication.h"
#include "Model/Records/RVUrl.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Model/Tags/RVAutoTagHelper.h"
#include "Model/Tags/RuleBounds.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "support/QtEventLoop.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace AppTests {
namespace {

using Platform::Array;
using Platform::Dictionary;
using TestSupport::runLoopUntil;
using namespace std::chrono_literals;

Dictionary urlRule(const std::string& text)
{
    return Dictionary{
        {"predicate",
         Dictionary{{"firstItem", "Any"},
                    {"predicateItems",
                     Array{Dictionary{{"compare_object", "url"}, {"compareType", "contain"}, {"value", text}}}}}}};
}

// A rule as large as a rule may be that no link of these tests meets.
Dictionary largestRule(int seed)
{
    Array rows;
    for (size_t row = 0; row < RuleBounds::mostRows; ++row)
        rows.push_back(Dictionary{{"compare_object", "referrer"},
                                  {"compareType", "contain"},
                                  {"value", std::string(RuleBounds::longestText, char('a' + (seed + row) % 26))}});
    return Dictionary{{"predicate", Dictionary{{"firstItem", "Any"}, {"predicateItems", std::move(rows)}}}};
}

// Once per pass of the main loop, records how many of the tags' rules are compiled as they stand.
class CompiledRules {
public:
    explicit CompiledRules(KavoTagger& tagger) : _tagger(tagger) { beat(); }
    const std::vector<size_t>& seen() const { return _seen; }
    size_t now() const
    {
        const std::vector<RVTag::Ptr>& tags = _tagger.allTags();
        return size_t(std::count_if(tags.begin(), tags.end(),
                                    [](const RVTag::Ptr& tag) { return RVAutoTagHelper::areRulesCompiled({tag}); }));
    }

private:
    void beat()
    {
        _seen.push_back(now());
        QTimer::singleShot(0, &_context, [this] { beat(); });
    }
    KavoTagger& _tagger;
    std::vector<size_t> _seen;
    QObject _context;
};

class TagRuleCompileTest : public ArrivalFixture {
protected:
    RVUrl::Ptr taskWithUrl(const std::string& link) const
    {
        for (const RVTask::Ptr& task : tasker().allTask())
            if (const auto url = std::dynamic_pointer_cast<RVUrl>(task); url && url->url() == link)
                return url;
        return nullptr;
    }
    static bool hasTag(const RVTask& task, const std::string& name)
    {
        const std::vector<RVTag::Ptr> tags = task.tags();
        return std::any_of(tags.begin(), tags.end(), [&](const RVTag::Ptr& tag) { return tag->name() == name; });
    }
    bool rulesCompiled() const { return RVAutoTagHelper::areRulesCompiled(tagger().allTags()); }
};

TEST_F(TagRuleCompileTest, AnEditedRuleIsCompiledInThePassesAfterAndTagsTheNextDownload)
{
    launch();
    showDialog(false);
    std::filesystem::create_directories(downloads());
    const RVTag::Ptr reports = tagger().addTagWithName("Reports");
    reports->setAutoFilter(urlRule("report"));
    ASSERT_TRUE(runLoopUntil([&] { return rulesCompiled(); }, 30s)) << "the new tag's rule was never compiled";
    reports->setAutoFilter(urlRule("invoice"));
    ASSERT_FALSE(rulesCompiled());
    ASSERT_TRUE(runLoopUntil([&] { return rulesCompiled(); }, 30s)) << "the edited rule was never compiled";

    const struct {
        const char* link;
        bool tagged;
    } links[] = {{"http://127.0.0.1/invoice-7.pdf", true}, {"http://127.0.0.1/report-7.pdf", false}};
    for (const auto& each : links) {
        SCOPED_TRACE(each.link);
        intake().addTaskAction(each.link);
        ASSERT_TRUE(runLoopUntil([&] { return taskWithUrl(each.link) != nullptr; }, 30s)) << "the link never arrived";
        EXPECT_EQ(hasTag(*taskWithUrl(each.link), "Reports"), each.tagged);
    }
}

// Twenty tags of rules at the bounds and one small rule, read back at launch: a link handed over before they are
// compiled waits while they compile a slice a pass, whatever route it comes by, and is tagged by the small rule.
TEST_F(TagRuleCompileTest, LinksArrivingWhileTheRulesCompileWaitForThemAndMeetThemOnEveryRoute)
{
    std::filesystem::create_directories(downloads());
    makeDelegate();
    ASSERT_TRUE(startDelegate());
    constexpr int largeRules = 20;
    for (int tag = 0; tag < largeRules; ++tag)
        tagger().addTagWithName("Large " + std::to_string(tag))->setAutoFilter(largestRule(tag));
    tagger().addTagWithName("Reports")->setAutoFilter(urlRule("invoice"));
    ASSERT_TRUE(tagger().save());
    endDelegate();

    struct Route {
        const char* name;
        bool dialog;
        std::function<void(const std::string& link)> handOver;
    };
    const Route routes[] = {
        {"a text handed over", false, [this](const std::string& link) { intake().OpenURLEvent(link); }},
        {"an extension's Download with Kavo", false,
         [this](const std::string& link) {
             intake().OpenURLEvent("openinkavoquon://downloadWithKavo?url=" +
                                   QUrl::toPercentEncoding(QString::fromStdString(link)).toStdString());
         }},
        {"Scripting.AddURL", false,
         [this](const std::string& link) {
             scripting().sendNotifAddUrl({{"url", link}});
         }},
        {"an address typed in the window's field", false,
         [this](const std::string& link) { intake().addTaskAction(link); }},
        {"the New dialog's OK", false,
         [this](const std::string& link) {
             intake().arrive({Arrival::Route::ConfirmedAdd, {{"url", link}, {"isOk", true}, {"startType", 0}}});
         }},
        {"the stack, with the dialog", true, [this](const std::string& link) { intake().OpenURLEvent(link); }},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        showDialog(route.dialog);
        makeDelegate();
        ASSERT_TRUE(startDelegate());
        // Only the rules are left to wait for.
        tasker().buildIndexes(std::chrono::steady_clock::time_point::max());
        ASSERT_FALSE(rulesCompiled()) << "launch compiled the rules in its own pass: nothing to wait for";
        const std::string link = "http://127.0.0.1/invoice-" + std::to_string(&route - routes) + ".pdf";
        // Whether the rules were all compiled when the link was taken, and how many passes saw them partway.
        std::optional<bool> compiledWhenTaken;
        size_t partway = 0;
        // From the hand-over on: its passes come after those the link's route asked for.
        std::optional<CompiledRules> compiled;
        const auto taken = [&] {
            if (compiledWhenTaken)
                return;
            compiledWhenTaken = rulesCompiled();
            if (!compiled)
                return;
            const size_t all = tagger().allTags().size();
            partway = size_t(std::count_if(compiled->seen().begin(), compiled->seen().end(),
                                           [all](size_t count) { return count > 0 && count < all; }));
        };
        const Platform::ObjectContext::ObserverId added =
            storeContext()->addObserver(nullptr, "url", [&](Platform::ManagedObject& object, std::string_view) {
                if (const auto* task = dynamic_cast<RVUrl*>(&object); task && task->url() == link)
                    taken();
            });
        // With the dialog the link is shown there, not added.
        recordingDialogs->onShow = taken;
        route.handOver(link);
        compiled.emplace(tagger());
        ASSERT_TRUE(runLoopUntil([&] { return compiledWhenTaken.has_value(); }, 60s)) << "the link never arrived";
        EXPECT_TRUE(*compiledWhenTaken) << "the link was taken before the rules were compiled";
        EXPECT_GT(partway, 0u) << "the rules were compiled in the pass that took the link";
        if (route.dialog) {
            EXPECT_EQ(recordingDialogs->url, link);
            recordingDialogs->close();
        } else {
            ASSERT_TRUE(runLoopUntil([&] { return taskWithUrl(link) != nullptr; }, 30s));
            EXPECT_TRUE(hasTag(*taskWithUrl(link), "Reports"));
        }
        recordingDialogs->onShow = nullptr;
        storeContext()->removeObserver(added);
        compiled.reset();
        endDelegate();
    }
}

} // namespace
} // namespace AppTests
