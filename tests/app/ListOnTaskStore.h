#pragma once
// A task store in a scratch folder, its tasker and tagger on it, and the visible task list over them: the tests of
// the list's rows change tasks here and compare the rows with those a rebuild makes.

#include "App/TaskList/ViewState.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "support/QtEventLoop.h"
#include "support/TaskNames.h"
#include "support/TaskStoreFile.h"

#include <memory>
#include <string>
#include <vector>

namespace AppTests {

struct ListOnTaskStore {
    ListOnTaskStore()
    {
        TestSupport::application();
        tasker->setManagedObjectContext(store.get());
        tagger->setManagedObjectContext(store.get());
    }

    // The rows a rebuild makes now, with the list's filter, sort, tags and search.
    std::vector<std::string> rebuilt()
    {
        VisibleTasks fresh(*tasker, *tagger, view);
        fresh.setSortString(list.sortString());
        fresh.setSortAsk(list.sortAsk());
        fresh.applyFilter(list.currentFilter());
        return TestSupport::fileNamesOf(fresh.rvVisibleTasks());
    }

    TestSupport::TempDir dir;
    const std::unique_ptr<Platform::ObjectContext> store = TestSupport::openTaskStore(dir);
    uint32_t lastJob = 0;
    const std::unique_ptr<KavoTasker> tasker =
        std::make_unique<KavoTasker>([this] { return ++lastJob; }, [](const KavoTasker::Alert&) {},
                                     [](const Platform::Dictionary& params) { return params; });
    const std::unique_ptr<KavoTagger> tagger = std::make_unique<KavoTagger>(dir.path());
    ViewState view;
    VisibleTasks list{*tasker, *tagger, view};
};

} // namespace AppTests
