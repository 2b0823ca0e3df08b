/*
 * Passes on the task store's directory, object context, tasker and tagger, and takes up a store
 * once it is open.
 */
#include "App/AppDelegate.h"

#include "App/Seams/CredentialSide.h"
#include "App/Store/TaskStore.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"

std::filesystem::path AppDelegate::applicationFilesDirectory() const
{
    return _store.applicationFilesDirectory();
}

Platform::ObjectContext* AppDelegate::managedObjectContext()
{
    return _store.managedObjectContext();
}

// The pointer is borrowed from _store; the caller must not delete it.
KavoTasker* AppDelegate::tasker() const
{
    return &_store.tasker();
}

KavoTagger* AppDelegate::tagger() const
{
    return &_store.tagger();
}

void AppDelegate::takeOpenedStore()
{
    // Once _isTerminateApp is set, the job returns false without calling the store.
    if (_store.isBackingUp())
        _leftovers.add([this] { return !_isTerminateApp && _store.continueDataBaseBackup(); });
    credentials().setManagedObjectContext(_store.managedObjectContext());
}
