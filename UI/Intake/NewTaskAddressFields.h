#pragma once
// The new-download dialog's address and name: the URL field, the name to save under, the name line that shows
// what the download will be called, and whether the user typed a name of their own (marked after a pause in
// typing). A name the dialog proposed follows the address as it is typed, until the user types one. The dialog
// places the controls. Main thread only.

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <optional>
#include <string>

namespace Platform {
class Debouncer;
}
class KavoTextViewController;
class QLabel;
class QLineEdit;
class QWidget;

class NewTaskAddressFields : public QObject {
    Q_OBJECT
public:
    // The URL field's view is made in `urlParent`.
    explicit NewTaskAddressFields(QWidget* urlParent, QObject* parent = nullptr);
    ~NewTaskAddressFields() override;

    KavoTextViewController* urlController() const { return _urlController; }
    QLineEdit* renameField() const { return _rename; }
    QLabel* renameLabel() const { return _lblRename; }
    QLineEdit* nameField() const { return _name; }

    // The field's text read as a URL; "" when it is none. While the field shows the address it was given, that
    // address exactly: the shown form is for reading only.
    std::string getUrl() const;
    std::string getFileNameFromUrl() const;
    // The name to save under; editing, the edited task's own name when the field keeps it.
    std::optional<std::string> getRename(bool editing, const std::string& editedFileName) const;
    // The address, shown in its readable form.
    void setURL(const std::string& url);
    // The name field takes the address's file name, and follows the address from then on.
    void proposeRename();
    // The name line shows the name the download will be saved under; empty without an address.
    void showProposedName();
    // Both name fields, filled by a request's own name; it stays whatever address is typed.
    void setFileName(const std::string& name);
    void setRenameEnabled(bool enabled);
    bool isRenameFileNameChanged() const { return _isRenameFileNameChanged; }
    // The name is neither the user's nor a proposal that follows the address: each opening starts here.
    void resetRenameFileNameChanged()
    {
        _isRenameFileNameChanged = false;
        _renameProposed = false;
    }
    // Empty fields, no name following; a pending mark is cancelled.
    void clear();

signals:
    // Return in the URL field.
    void ended();
    // The user typed in the URL field, after the proposed name followed it.
    void addressTyped();
    // The user typed in the URL field or the name field.
    void typed();

private:
    void addressDidChange();
    void textDidChange();
    void renameControlChanged();

    KavoTextViewController* _urlController;
    QLineEdit* _rename;
    QLabel* _lblRename;
    QLineEdit* _name;
    std::unique_ptr<Platform::Debouncer> _renameDebouncer;
    std::string _givenUrl;
    QString _shownUrl;
    bool _isRenameFileNameChanged = false;
    // The name field holds the dialog's proposal, not a name the user or a request gave.
    bool _renameProposed = false;
};
