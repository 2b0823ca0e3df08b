// Shows the new-download dialog on a real X screen, light and dark: one address with and without stored
// credentials, a list of links, and an edit; writes url-, url-login-, list- and edit-<look>.png into the folder
// given as the only argument, for a person to look at.

#include "ScreenshotProgram.h"
#include "ui/FakeSecretStore.h"

#include "App/Seams/CredentialSide.h"
#include "Model/Records/RVTag.h"
#include "Model/Records/RVUrl.h"
#include "Model/Tags/KavoTagger.h"
#include "UI/Controls/Appearance.h"
#include "UI/Controls/CheckBoxEdgeStyle.h"
#include "UI/Intake/KavoNewEditTask.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>

namespace {

// One host offers a keyring login and a captured web login.
class StoredLogins : public CredentialSide {
public:
    // The host is matched as plain text anywhere in the address, so report.pdf on
    // files.example.org gets both logins, while the downloads.example.net address gets an empty
    // dictionary.
    Platform::Dictionary getAvailableAuth(const std::string& url) override
    {
        if (url.find("files.example.org") == std::string::npos)
            return {};
        return {{"StoredPassAuth", Platform::Dictionary{{"srvr", "files.example.org"}, {"acct", "ann"}, {"pass", "x"}}},
                {"StoredCookieAuth",
                 Platform::Dictionary{{"uid", "c1"}, {"host", "files.example.org"}, {"cookie", "sid=1"}}}};
    }
};

// Expects a dialog that has already been opened. A wrong height is recorded as a failure, but the
// picture is still saved, so a person can see what went wrong.
void shoot(KavoNewEditTask& dialog, const QString& folder, const QString& name, int height)
{
    dialog.raise();
    Screenshots::waitUntilShown(dialog, name);
    // Lets the event loop handle pending layout and painting before the height is read and the
    // screen is grabbed.
    TestSupport::runLoopFor(std::chrono::milliseconds(400));
    if (dialog.height() != height)
        Screenshots::fail(name, QString("the dialog is %1 px high, not %2").arg(dialog.height()).arg(height));
    Screenshots::save(Screenshots::grabFromScreen(dialog), folder, name);
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<QString> folder = Screenshots::outputFolder(argc, argv);
    // Status 2 means unusable arguments; 1, below, means that the scratch store did not open.
    if (!folder)
        return 2;
    // Declared first, so it is destroyed last, after the application, the store and the tagger
    // that work inside it.
    const Screenshots::ScratchHome scratch;
    QApplication app(argc, argv);
    CheckBoxEdgeStyle::install(app);
    std::unique_ptr<Platform::ObjectContext> store = Screenshots::openScratchStore(scratch.path());
    if (!store)
        return 1;
    const std::filesystem::path downloads = std::filesystem::path(scratch.path().toStdString()) / "Downloads";
    KavoTagger tagger(downloads);
    // The tagger gets a bare pointer; the store is declared before it and so outlives it.
    tagger.setManagedObjectContext(store.get());
    tagger.allTags();

    for (bool dark : {false, true}) {
        const QString look = dark ? "dark" : "light";
        // Set before the dialog is made, so its widgets are built in this look.
        app.setPalette(dark ? Appearance::darkPalette() : Appearance::lightPalette());
        KavoNewEditTask::Seams seams;
        seams.keyring = std::make_shared<FakeSecretStore>();
        seams.credentials = std::make_shared<StoredLogins>();
        KavoNewEditTask dialog(std::move(seams));
        dialog.setTagger(&tagger);
        dialog.initPassManager();
        dialog.initUIElements();

        // One dialog serves every shot of a look, so each opening sets its parameters up again,
        // and each shot ends with cancel() before the next.
        const auto open = [&](const std::string& url) {
            dialog.initParameters();
            dialog.setCaption();
            dialog.setIsEdit(false);
            dialog.setURL(url);
            dialog.showNewTaskWindow("lblNewTaskCaption");
        };
        open("https://downloads.example.net/releases/kavo-3.0.tar.gz");
        // The expected heights differ by the login part: 385 without it and 470 with it, 85 px
        // more. The edit shots drop by the same 85, from 480 to 395.
        shoot(dialog, *folder, "url-" + look, 385);
        dialog.cancel();

        open("https://files.example.org/private/report.pdf");
        shoot(dialog, *folder, "url-login-" + look, 470);
        dialog.cancel();

        dialog.initWithListUrls({"https://a.example.com/1.zip", "https://b.example.com/2.zip"});
        dialog.showNewTaskWindow("lblNewTaskCaption");
        shoot(dialog, *folder, "list-" + look, 385);
        dialog.cancel();

        RVUrl::Ptr task = store->insertNewObject<RVUrl>(RVUrl::entityName);
        // The store outlives both passes, so each look's task needs its own uid.
        task->setUid(Platform::Value(uint64_t(dark ? 2 : 1)));
        task->setTypeValue(0);
        task->setStateValue(2);
        task->setUrl("https://files.example.org/private/report.pdf");
        task->setUserName("ann");
        task->setThreadsCountValue(4);
        task->setTargetFilePath((downloads / "report.pdf").string());
        dialog.initParameters();
        dialog.editTask(task);
        dialog.showNewTaskWindow("editTaskTitle");
        shoot(dialog, *folder, "edit-" + look, 480);
        // click() toggles the box and emits clicked() as a user's press would, which folds the
        // login part away.
        dialog.autorizeBox()->click();
        TestSupport::runLoopFor(std::chrono::milliseconds(400));
        shoot(dialog, *folder, "edit-nologin-" + look, 395);
        dialog.cancel();
    }
    // Height failures do not stop the run, so all ten pictures are attempted before the status
    // reports them.
    return Screenshots::exitStatus();
}
