#include "App/Store/TaskStore.h"

#include "App/Events/SliceTurns.h"
#include "App/Folders/TargetFolders.h"
#include "App/Intake/NewTaskDefaults.h"
#include "App/Log/AppLog.h"
#include "App/Log/KavoLogger.h"
#include "App/Seams/EngineOps.h"
#include "App/Tags/TagRuleCompiles.h"
#include "Model/Records/KavoCookie.h"
#include "Model/Records/KavoModel.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/RecordCipher.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/CipherKey.h"
#include "Platform/Folders.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "Platform/ObjectStore/StoreFiles.h"
#include "Platform/ObjectStore/StoreLock.h"
#include "Platform/UserDefaults.h"

#include <QString>

#include <chrono>
#include <system_error>

namespace {

// The error domain and codes of the store's start-up errors.
constexpr const char* storeErrorDomain = "YOUR_ERROR_DOMAIN";
constexpr int folderIsAFileCode = 101;
constexpr int storeUnavailableCode = 9999;
constexpr int unreadableBackupCode = 103;
constexpr int lostSecretsCode = 104;
// The lock beside the store that one Kavo holds for its whole run.
constexpr const char* instanceLockName = "Kavo";

// Whether a stored enciphered value no longer deciphers.
bool isLost(const std::optional<std::string>& enciphered)
{
    return enciphered && !enciphered->empty() && !RecordCipher::decipher(*enciphered);
}

} // namespace

TaskStore::TaskStore(EngineOps& engine)
    : _tagger(
          std::make_unique<KavoTagger>(TargetFolders(Platform::UserDefaults::standardUserDefaults()).downloadFolder(),
                                       [this](const std::string& sender) { Q_EMIT tagMadeForSender(sender); })),
      _tasker(std::make_unique<KavoTasker>(
          [&engine] { return engine.NewJobId(); },
          [this](const KavoTasker::Alert& alert) {
              const PromptStyle style =
                  alert.style == KavoTasker::Alert::Style::Warning ? PromptStyle::Warning : PromptStyle::Informational;
              Q_EMIT alertRaised({style, alert.messageText, alert.informativeText, {alert.buttonTitle}, std::nullopt});
          },
          [](const Platform::Dictionary& params) {
              return NewTaskDefaults::defaultParamsWithDictionary(params,
                                                                  Platform::UserDefaults::standardUserDefaults());
          }))
{
}

TaskStore::~TaskStore() = default;

bool TaskStore::lock()
{
    const std::filesystem::path folder = applicationFilesDirectory();
    std::error_code error;
    // A folder that is a file gets no lock: opening reports it, and no store is opened.
    if (std::filesystem::exists(folder, error) && !std::filesystem::is_directory(folder, error))
        return true;
    std::filesystem::create_directories(folder, error);
    std::string why;
    _instanceLock = Platform::StoreLock::acquire(folder / instanceLockName, &why);
    if (!_instanceLock) {
        KavoLogger::error("not started: %s", why.c_str());
        return false;
    }
    // A store whose lock cannot be taken is in use or out of reach, not damaged: taken for damaged, it would be set
    // aside for its older backup. Nothing is started and nothing is moved.
    if (!Platform::StoreLock::acquire(storePath(), &why)) {
        KavoLogger::error("not started, the store is left as it is: %s", why.c_str());
        return false;
    }
    return true;
}

void TaskStore::open(Prompt& prompt)
{
    const QMetaObject::Connection shown =
        connect(this, &TaskStore::alertRaised, this, [&prompt](const PromptRequest& request) { prompt.ask(request); });
    validateDB();
    disconnect(shown);
    KavoLogger::debug("Init objects");
    _tagger->setManagedObjectContext(_context.get());
    if (_context)
        _ruleCompiles = std::make_unique<TagRuleCompiles>(*_tagger, *_context);
    _tasker->setManagedObjectContext(_context.get());
}

bool TaskStore::lockAndOpen(Prompt& prompt)
{
    if (!lock())
        return false;
    open(prompt);
    return true;
}

std::filesystem::path TaskStore::applicationFilesDirectory() const
{
    return Platform::Folders::applicationFiles();
}

std::filesystem::path TaskStore::storePath() const
{
    return applicationFilesDirectory() / Platform::StoreFiles::storeFileName;
}

std::filesystem::path TaskStore::backupPath() const
{
    return applicationFilesDirectory() / Platform::StoreFiles::backupFileName;
}

void TaskStore::presentError(const std::string& domain, int code, const std::string& description,
                             const std::string& reason)
{
    KavoLogger::error("%s %d: %s %s", domain.c_str(), code, description.c_str(), reason.c_str());
    Q_EMIT alertRaised({PromptStyle::Critical, description, reason, {"OKButton"}, std::nullopt});
}

bool TaskStore::openStore()
{
    const std::filesystem::path folder = applicationFilesDirectory();
    std::error_code error;
    if (std::filesystem::exists(folder, error) && !std::filesystem::is_directory(folder, error)) {
        const QString text =
            QString("Expected a folder to store application data, found a file (%1).").arg(folder.c_str());
        presentError(storeErrorDomain, folderIsAFileCode, text.toStdString(), {});
        return false;
    }
    if (!std::filesystem::create_directories(folder, error) && error) {
        presentError("NSCocoaErrorDomain", error.value(), "Could not create the folder " + folder.string(),
                     error.message());
        return false;
    }
    std::string why;
    _context = Platform::ObjectContext::open(storePath(), KavoModel::model(), Platform::StoreOptions::standard(), &why);
    if (!_context) {
        presentError("NSCocoaErrorDomain", 0, "The store could not be opened", why);
        return false;
    }
    return true;
}

Platform::ObjectContext* TaskStore::managedObjectContext()
{
    if (!_context && !openStore())
        presentError(storeErrorDomain, storeUnavailableCode, "Failed to initialize the store",
                     "There was an error building up the data file.");
    return _context.get();
}

void TaskStore::validateDB()
{
    Platform::ObjectContext* context = managedObjectContext();
    std::string why;
    std::error_code error;
    if (context && !context->validate(&why)) {
        KavoLogger::error("store check failed: %s", why.c_str());
    } else if (context && context->isNewStore() && std::filesystem::exists(backupPath(), error)) {
        // A store made just now beside a backup means the store was lost: the backup holds the tasks. Left as it
        // is, the next launch would copy the new store over that backup.
        KavoLogger::error("the store is missing; its backup takes its place");
    } else if (context) {
        startDataBaseBackup();
        reportLostSecrets();
        return;
    }
    loadDataBaseBackup();
    managedObjectContextWithReload();
    reportLostSecrets();
}

void TaskStore::reportLostSecrets()
{
    if (!_context)
        return;
    size_t lost = 0;
    for (const RVUrl::Ptr& url : _context->fetch<RVUrl>(RVUrl::entityName))
        lost += isLost(url->encPassword());
    for (const KavoCookie::Ptr& cookie : _context->fetch<KavoCookie>(KavoCookie::entityName))
        lost += cookie->cookie() && !cookie->cookie()->empty() && !cookie->cookieValue();
    // A value that never deciphered is old news; a key made just now has lost every value from before it.
    if (lost == 0 || !RecordCipher::madeNewKey())
        return;
    presentError(storeErrorDomain, lostSecretsCode, "Stored passwords and cookies are lost",
                 "The cipher key file " + Platform::CipherKey::standardFile().string() +
                     " was gone and a new key was made: the passwords and cookies stored before it (" +
                     std::to_string(lost) + ") cannot be read any more. Enter the passwords again.");
}

void TaskStore::saveDataBaseBackup()
{
    std::string why;
    // A new or empty store never replaces the backup: the store refuses, and the backup stays.
    if (!_context->backupTo(backupPath(), &why))
        qCInfo(kavoApp, "backup not refreshed: %s", why.c_str());
}

void TaskStore::startDataBaseBackup()
{
    std::string why;
    if (!_context->startBackup(backupPath(), &why)) {
        qCInfo(kavoApp, "backup not refreshed: %s", why.c_str());
    }
}

bool TaskStore::isBackingUp() const
{
    return _context && _context->isBackingUp();
}

bool TaskStore::continueDataBaseBackup()
{
    constexpr int pagesPerStep = 64;
    constexpr auto placingPollTime = std::chrono::milliseconds(10);
    if (_closing || !_context || !_context->isBackingUp())
        return false;
    const auto deadline = SliceTurns::sliceEnd();
    std::string why;
    Platform::ObjectContext::BackupStep step;
    do
        step = _context->continueBackup(pagesPerStep, &why);
    while (step == Platform::ObjectContext::BackupStep::more && std::chrono::steady_clock::now() < deadline);
    if (step == Platform::ObjectContext::BackupStep::failed)
        qCInfo(kavoApp, "backup not refreshed: %s", why.c_str());
    // The copy is whole and being synced into place on another thread: its outcome is asked for now and then, not
    // in every pass of the loop.
    if (step == Platform::ObjectContext::BackupStep::copied)
        _later(placingPollTime, [this] { continueDataBaseBackup(); });
    return step == Platform::ObjectContext::BackupStep::more;
}

void TaskStore::finishDataBaseBackup()
{
    _closing = true;
    std::string why;
    if (_context && _context->isBackingUp() &&
        _context->continueBackup(-1, &why) == Platform::ObjectContext::BackupStep::failed)
        qCInfo(kavoApp, "backup not refreshed: %s", why.c_str());
}

void TaskStore::loadDataBaseBackup()
{
    KavoLogger::info("restore database from its backup");
    _context.reset();
    std::error_code error;
    if (!std::filesystem::exists(backupPath(), error)) {
        KavoLogger::error("can't restore database. backup does not exist");
        return;
    }
    std::string why;
    if (!Platform::StoreFiles::restoreFromBackup(storePath(), backupPath(), &why)) {
        KavoLogger::error("can't restore database: %s", why.c_str());
        return;
    }
    _context = Platform::ObjectContext::open(storePath(), KavoModel::model(), Platform::StoreOptions::standard(), &why);
    if (_context && _context->validate(&why)) {
        KavoLogger::info("the store was restored from its backup");
        saveDataBaseBackup();
        return;
    }
    // The backup is no better than the store: it goes aside too, and Kavo starts with no tasks rather than with
    // a file it cannot read in the store's place.
    _context.reset();
    const std::string backupWhy = why;
    if (!Platform::StoreFiles::setAside(storePath(), &why)) {
        KavoLogger::error("can't restore database: the backup cannot be read (%s) nor moved aside: %s",
                          backupWhy.c_str(), why.c_str());
        return;
    }
    presentError(storeErrorDomain, unreadableBackupCode, "The store and its backup could not be read",
                 "Kavo starts with no tasks. Both files are kept in " + applicationFilesDirectory().string() +
                     ", their names ending in \".damaged-\" and the time (the backup: " + backupWhy + ").");
}

void TaskStore::managedObjectContextWithReload()
{
    if (_context)
        return;
    std::error_code error;
    std::filesystem::create_directories(applicationFilesDirectory(), error);
    std::string why;
    _context = Platform::ObjectContext::open(storePath(), KavoModel::model(), Platform::StoreOptions::standard(), &why);
    if (!_context)
        presentError("NSCocoaErrorDomain", 0, "The store could not be opened", why);
}
