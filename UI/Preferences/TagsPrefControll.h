#pragma once
// The Tags pane: every tag, and the selected one's name, folder, media-library switch and auto-tag rule. Name and
// folder edits reach the tag when the selection changes, when the name field is done and when the window closes;
// rule edits reach it at once. Several selected tags share the folder choice and the media-library switch.
// Main thread only.

#include "Model/Records/RVTag.h"
#include "UI/Preferences/PreferencesPane.h"
#include "UI/Preferences/RVPredicateEditor.h"

#include <QtCore/QPersistentModelIndex>

#include <cstdint>
#include <string>
#include <vector>

class KavoTagger;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;
class TagsPrefTableModel;
struct PreferencesSeams;

class TagsPrefControll : public PreferencesPane, private RVPredicateEditorDelegate {
    Q_OBJECT
public:
    explicit TagsPrefControll(const PreferencesSeams& seams, QWidget* parent = nullptr);
    ~TagsPrefControll() override;

    void setupSettings(const Platform::Dictionary& settings) override;
    void storeSettings(Platform::Dictionary& shared) override;
    int paneHeight() const override { return 430; }
    // The edited tag's name is filled in and no other tag's.
    bool validateBeforeLeaving() override;
    // Stores the fields into the tag and saves the tags.
    void windowWillClose() override;

    // Ends the naming of a just-added tag without taking the text; no when there was one to end.
    bool completeEditing();

    const RVTag::Ptr& tag() const { return _tag; }
    bool newTagEditing() const { return _newTagEditing; }

    QTableView* tagsTable() const { return _tagsTable; }
    QLineEdit* nameField() const { return _edName; }
    QLineEdit* pathField() const { return _edPath; }
    QToolButton* pathButton() const { return _btnPath; }
    QCheckBox* iTunesBox() const { return _chkItunesItegrations; }
    RVPredicateEditor* ruleEditor() const { return _prAutoTagOptions; }
    // Shown while the edited tag's stored rule is over the rules' bounds, and so not used.
    QLabel* ruleRefusedLabel() const { return _lblRuleRefused; }
    // Segment 0 adds a tag, segment 1 removes the selected ones.
    QToolButton* tagButton(int segment) const { return segment == 0 ? _addSegment : _removeSegment; }

signals:
    // A tag made by hand, with where it was made ("Preferences").
    void quenloSendAddedNewTag(const std::string& sender);
    // "DeleteTags" with how many tags went.
    void quenloSendEventWithNumberValue(const std::string& name, int64_t number);
    // The tag joins the media-library tags.
    void addMusicTag(const RVTag::Ptr& tag);
    // The tag leaves the media-library tags.
    void removeMusicTag(const RVTag& tag);
    // Tags were added, removed or edited here and saved: the application reads them again.
    void tagsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initUI();
    void setTag(RVTag::Ptr tag);
    void loadTagOption();
    void applyTagOptions();
    // Follows the table's selection.
    void updateFromSelection();

    bool validateCurrentTag();
    bool validateTagOption();
    // False, with the pane's alert, for a name no tag may have: blank, or holding a control character.
    bool nameIsUsable(const QString& name);
    bool tagExist();
    bool tagExistWithName(const std::string& name);
    bool validateNewTagName(const QString& name);

    void addTag();
    void removeTag();
    void selectFolderAction();
    void openPanelDidEnd(const QString& folder);
    void changeItunesIntegrations();

    void nameEntered(int row, const QString& name);
    void tableViewSelectionDidChange();
    void nameFieldDidEndEditing();

    std::vector<RVTag::Ptr> selectedTags() const;
    void selectRowAlone(int row);
    bool notiTunesTags(const RVTag::Ptr& tag);
    Qt::CheckState iTunesIntegrationState() const;
    bool isMusicTag(const RVTag& tag) const;

    std::optional<Platform::Array> optionsForPredicateEditor(RVPredicateEditor* editor) override;
    void onUpdatePredicateEditor(RVPredicateEditor* editor) override;
    void storeRule();

    const PreferencesSeams& _seams;
    KavoTagger* _tagger = nullptr;
    std::string _defaultDownloadDirectory;

    TagsPrefTableModel* _model = nullptr;
    QTableView* _tagsTable = nullptr;
    QLabel* _lblName = nullptr;
    QLabel* _lblPath = nullptr;
    QLabel* _lblAutoTagOptions = nullptr;
    QLabel* _lblRuleRefused = nullptr;
    QLineEdit* _edName = nullptr;
    QLineEdit* _edPath = nullptr;
    QToolButton* _btnPath = nullptr;
    QCheckBox* _chkItunesItegrations = nullptr;
    RVPredicateEditor* _prAutoTagOptions = nullptr;
    QToolButton* _addSegment = nullptr;
    QToolButton* _removeSegment = nullptr;

    RVTag::Ptr _tag;
    bool _newTagEditing = false;
    // The edited tag's stored rule is refused: it stays stored until the person writes another.
    bool _ruleRefused = false;
    QPersistentModelIndex _editedRow;
};
