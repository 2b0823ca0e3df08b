// A question about a download as a person meets it: the controller's stop question of a download that cannot
// resume, shown by the real alert presenter over the launched controller on the scripted engine. Once the
// download ends or its task is deleted, the alert leaves the screen by itself and nothing acts; a question shown
// over it stays; an answered question acts as before.

#include "app/EventsFixture.h"
#include "support/ui/UiFixture.h"

#include "App/AppDelegate.h"
#include "App/Session/TaskSession.h"
#include "Model/Records/TaskStates.h"
#include "UI/Controls/AlertPresenter.h"
#include "UI/Controls/Localized.h"
#include "UI/MainWindow/PromptAlerts.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMessageBox>

#include <functional>
#include <vector>

namespace WithdrawnQuestionTests {
namespace {

// The widget application must exist before the controller's fixture makes a core one.
struct WidgetApplication {
    WidgetApplication() { UiTest::application(); }
};

// The alerts on screen.
std::vector<QMessageBox*> shownAlerts()
{
    std::vector<QMessageBox*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            shown.push_back(box);
    return shown;
}

// Waits until an alert besides `shown` is on screen: it, none when none came.
QPointer<QMessageBox> waitForAlertBesides(const QMessageBox* shown = nullptr)
{
    QPointer<QMessageBox> next;
    UiTest::waitUntil([&] {
        for (QMessageBox* box : shownAlerts())
            if (box != shown)
                next = box;
        return !next.isNull();
    });
    return next;
}

bool isShown(const QPointer<QMessageBox>& box)
{
    return box && box->isVisible();
}

void press(QMessageBox& box, const char* buttonKey)
{
    for (QAbstractButton* button : box.buttons())
        if (button->text() == Localized::text(buttonKey))
            return button->click();
    ADD_FAILURE() << "no button " << buttonKey;
}

class WithdrawnQuestionTest : private WidgetApplication, public AppTests::EventsFixture {
protected:
    void SetUp() override
    {
        AlertPresenter::setShared(nullptr);
        std::filesystem::create_directories(downloads());
        AppEnvironment world = environment();
        world.prompt = std::make_shared<PresenterPrompt>();
        makeDelegate(world);
        ASSERT_TRUE(startDelegate());
    }

    // A download in progress that cannot resume: its stop asks first.
    RVUrl::Ptr makeDownload(const std::string& name)
    {
        const RVUrl::Ptr task = makeTask(name, TaskState::downloading);
        task->setIsSuportResumeValue(false);
        return task;
    }

    void completes(const RVUrl::Ptr& task)
    {
        writePartial(*task, "8 bytes!");
        send(event(EventsHandling::JobCompletedNotification, task->uidValue(),
                   {{"seconds", int64_t(3)}, {"filesize", int64_t(8)}, {"actuallyloaded", int64_t(8)}}));
        ASSERT_EQ(task->stateValue(), TaskState::finished);
    }

    size_t stopsOf(const RVUrl::Ptr& task) const
    {
        size_t stops = 0;
        for (const auto& call : engine->callsOf("StopJob"))
            stops += call.job == task->uidValue();
        return stops;
    }

    void forget(const RVUrl::Ptr& task)
    {
        app->session().removeStopingJob(task->uidValue());
        if (face().tasker()->taskWithUID(task->uidValue()))
            dropTask(task);
        face().tasker()->setAllowCaching(false);
    }
};

TEST_F(WithdrawnQuestionTest, TheStopQuestionLeavesTheScreenOnceTheDownloadIsOver)
{
    struct Case {
        const char* name;
        // What happens while the question shows.
        std::function<void(const RVUrl::Ptr&)> meanwhile;
        bool closesByItself;
        bool stopped;
        size_t stops; // the engine's stops of the job
    };
    const Case cases[] = {
        {"the download ends", [this](const RVUrl::Ptr& task) { completes(task); }, true, false, 0},
        {"the task is deleted", [this](const RVUrl::Ptr& task) { app->session().deleteTask(task, false); }, true, false,
         1},
        {"the person stops it", [](const RVUrl::Ptr&) {}, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RVUrl::Ptr task = makeDownload("a.bin");
        engine->calls.clear();
        bool closedByItself = false;
        QTimer::singleShot(0, [&] {
            const QPointer<QMessageBox> question = waitForAlertBesides();
            ASSERT_TRUE(question);
            EXPECT_EQ(question->text(), Localized::text("msgWantStop"));
            c.meanwhile(task);
            closedByItself = !isShown(question);
            // Still up: the person answers.
            if (isShown(question))
                press(*question, "StopButton");
        });

        EXPECT_EQ(app->session().singleTaskStop(task), c.stopped);
        EXPECT_EQ(closedByItself, c.closesByItself);
        EXPECT_TRUE(shownAlerts().empty());
        EXPECT_EQ(stopsOf(task), c.stops);
        EXPECT_EQ(task->isStarttedStop(), c.stops == 1);
        forget(task);
    }
}

// Another download's stop question comes up over this one's; this download ends meanwhile. Only this one's
// question goes: the one on top stays until the person answers it, and its answer acts on its own download.
TEST_F(WithdrawnQuestionTest, AQuestionShownOverAWithdrawnOneStaysUntilAnswered)
{
    const RVUrl::Ptr under = makeDownload("under.bin");
    const RVUrl::Ptr over = makeDownload("over.bin");
    engine->calls.clear();
    bool overStopped = false;
    QTimer::singleShot(0, [&] {
        const QPointer<QMessageBox> underQuestion = waitForAlertBesides();
        ASSERT_TRUE(underQuestion);
        QTimer::singleShot(0, [&, underQuestion] {
            const QPointer<QMessageBox> overQuestion = waitForAlertBesides(underQuestion);
            ASSERT_TRUE(overQuestion);
            completes(under);
            EXPECT_FALSE(isShown(underQuestion));
            EXPECT_TRUE(isShown(overQuestion));
            for (const QPointer<QMessageBox>& box : {overQuestion, underQuestion})
                if (isShown(box))
                    press(*box, "StopButton");
        });
        overStopped = app->session().singleTaskStop(over);
    });

    EXPECT_FALSE(app->session().singleTaskStop(under));
    EXPECT_TRUE(overStopped);
    EXPECT_TRUE(shownAlerts().empty());
    EXPECT_EQ(stopsOf(under), 0u);
    EXPECT_EQ(stopsOf(over), 1u);
    forget(under);
    forget(over);
}

} // namespace
} // namespace WithdrawnQuestionTests
