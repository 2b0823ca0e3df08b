#pragma once
// The new-download dialog's fillings: the saved defaults at every opening, one address (typed, pasted or handed
// over with a request's parameters), a list of addresses, a task to edit, and the clearing between openings. It
// keeps what the opening brought (the request, the list, the edited task) for the hand-off to read, and fills the
// parts the dialog owns and places. Main thread only.

#include "Model/Records/RVTask.h"
#include "Platform/Value.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class KavoTitleBarView;
class NewTaskAddressFields;
class NewTaskCredentialBox;
class NewTaskFolderChoice;
class NewTaskLayout;
class NewTaskOptionsFields;
class NewTaskTagField;
class QPushButton;

class NewTaskFilling : public QObject {
    Q_OBJECT
public:
    // What the fillings fill; the dialog owns and places them.
    struct Parts {
        NewTaskAddressFields& address;
        NewTaskOptionsFields& options;
        NewTaskFolderChoice& folders;
        NewTaskTagField& tags;
        NewTaskCredentialBox& credentials;
        NewTaskLayout& layout;
        KavoTitleBarView& titleBar;
        QPushButton& done;
    };

    explicit NewTaskFilling(Parts parts, QObject* parent = nullptr);

    // ---- Every opening ----
    // No request, the saved defaults, the URL layout.
    void initParameters();
    // The title and the Done button's text, by new or edit.
    void setCaption();
    void setCaller(const std::string& sender) { _caller = sender; }
    // 0 is the URL mode.
    void setTaskType(int type) { _taskType = type; }
    void setIsEdit(bool edit);
    bool isEdit() const { return _isEdit; }
    // Empty fields, the automatic folder and nothing kept of the last opening.
    void clearFields();

    // ---- One address ----
    // A new download's address proposes its name, tags and stored logins.
    void setURL(const std::string& url);
    void setReferrer(const std::string& referrer);
    void setDictParam(const Platform::Dictionary& params);
    void initWithDictionaryParams(const Platform::Dictionary& params);
    // The name line follows typing, unless editing, a list or a request's own name decides the name.
    void showProposedName();
    // The address was typed: the tags the dialog gave follow it (its rules' tags, else the saved default ones)
    // until the user picks tags.
    void followAddress();

    // ---- A list ----
    // The list's tags are those of each address, gathered a slice of addresses a pass (a list may hold a hundred
    // thousand): listFilled tells when the dialog is filled.
    void initWithListUrls(const std::vector<std::string>& urls);

    // ---- Editing ----
    // A task of another kind than a URL download is not edited here: editRefused.
    void editTask(const RVTask::Ptr& task);

    // ---- What the opening brought ----
    const std::optional<Platform::Dictionary>& dicParam() const { return _dicParam; }
    const std::vector<std::string>& listUrl() const { return _listUrl; }
    // The list, handed over as the dialog closes: it may hold a hundred thousand links.
    std::vector<std::string> takeListUrl() { return std::exchange(_listUrl, {}); }
    const RVTask::Ptr& editedTask() const { return _editedTask; }
    // The tags the address gets, by the referrer and description too.
    std::vector<std::string> autoTagsByUrl(const std::string& url) const;

signals:
    // A list filled the dialog: it shows.
    void listFilled();
    // The task to edit is not a URL download: the dialog closes.
    void editRefused();

private:
    // The URL and edit layouts: the field shown and focused, Done enabled, the heights.
    void switchTaskType();
    void resizeForEdit();
    // The tags of the list's addresses from `from` on, `united` those of the addresses before; the rest in a later
    // pass, unless another opening came meanwhile.
    void gatherListTags(size_t from, std::vector<std::string> united, unsigned opening);

    Parts _parts;
    RVTask::Ptr _editedTask;
    std::optional<Platform::Dictionary> _dicParam;
    std::vector<std::string> _listUrl;
    // The saved defaults' tags of this opening.
    QStringList _defaultTags;
    std::string _caller;
    int _taskType = 0;
    bool _isEdit = false;
    // Counts the openings, each clearing and edit too: a list's gathering of tags ends at the next.
    unsigned _opening = 0;
};
