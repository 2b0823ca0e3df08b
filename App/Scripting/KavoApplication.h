#pragma once
// The scripting half of the application: other programs hand over one URL, a list of URLs with cookies and a
// referrer, or ask for the scheduled tasks to run, on com.tarvex.Kavo3.Scripting. Nothing is added here: each
// becomes a signal, with the sender "Plugin". A burst is gathered: single URLs are told in order 1 s after the last
// of them (the dialog stacks them), lists 0.5 s after the last as one list that is emptied as it is told. A list's
// referrer goes with that list only: a call with another referrer tells the gathered list first, and nothing is
// carried over to a later list.

#include "Platform/Debouncer.h"
#include "Platform/SingleInstance.h"
#include "Platform/Value.h"

#include <QtCore/QObject>

#include <optional>
#include <string>
#include <vector>

class KavoService;

// Main thread only.
class KavoApplication : public QObject {
    Q_OBJECT
public:
    explicit KavoApplication(KavoService& service);

    // The fault of a call, named for its caller; empty when the call is taken. The values themselves (they may
    // carry cookies) are never part of it. Any thread: the bus object checks each call as it arrives.
    static std::string checkScript(const Platform::SingleInstance::ScriptCall& call);
    // A call that passed the check.
    void script(Platform::SingleInstance::ScriptCall call);

    // `url` with its percent escapes; a text whose escapes do not decode as UTF-8 is dropped.
    void scriptAddURL(const std::string& url);
    // The urls move into the list being gathered: there may be many thousand.
    void scriptAddURLs(std::vector<std::string> urls, const std::vector<std::string>& cookies,
                       const std::optional<std::string>& referrer);
    // Told at once.
    void runScheduledTasks();
    // Each with the sender "Plugin".
    void sendNotifAddUrl(Platform::Dictionary params);
    void sendNotifAddUrls(Platform::Dictionary params);

    // The list being gathered.
    const std::vector<std::string>& urlsArray() const { return _urlsArray; }
    const std::vector<std::string>& urlsCoockie() const { return _urlsCoockie; }
    const std::optional<std::string>& ref() const { return _ref; }

signals:
    // One URL for the new-download dialog.
    void linkArrived(const Platform::Dictionary& params);
    // Several links for the list dialog under "urls", with "cookies" and the referrer. The receiver may take them:
    // there may be many thousand.
    void linksArrived(Platform::Dictionary& params);
    void runScheduledTasksAsked();

private:
    // Tells the gathered single URLs, in order, a bounded part per pass of the main loop.
    void postSingleUrls();
    // Tells the gathered list, then forgets it with its referrer.
    void postUrls();

    KavoService& _service;
    std::vector<Platform::Dictionary> _singleUrls;
    std::vector<std::string> _urlsArray;
    std::vector<std::string> _urlsCoockie;
    std::optional<std::string> _ref;
    Platform::Debouncer _addUrl;
    Platform::Debouncer _addUrls;
};
