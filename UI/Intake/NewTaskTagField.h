#pragma once
// The new-download dialog's tag field: completion from the tag names, no name twice, the typed tags' folders
// checked, tags dropped from the tag panel, and the tags a download gets by its address. The dialog places the
// field. Main thread only.

#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <string>
#include <vector>

class KavoTagger;
class QByteArray;
class RVTokenField;

class NewTaskTagField : public QObject {
    Q_OBJECT
public:
    explicit NewTaskTagField(QObject* parent = nullptr);

    RVTokenField* field() const { return _edTags; }
    void setTagger(KavoTagger* tagger) { _tagger = tagger; }

    QStringList getTags() const;
    // Tags the dialog sets itself: the field takes them as they are. No names leave the field as it is.
    void addTags(const QStringList& names);
    // The dialog's tags give way to `names` (none: the field empties), unless the user changed the field since the
    // dialog last set it.
    void followDialogTags(const QStringList& names);
    // An edited task's tags, as they are.
    void setTags(const QStringList& names);
    // Empties the field and reloads the names completion offers.
    void resetTags();
    void reloadTags();
    void forgetTagNames();
    // Whether the names completion offers were loaded since the last forgetting.
    bool hasTagNames() const { return !_arrTagNames.isEmpty(); }
    // Names of the tags whose rules match the download; empty without a tagger.
    std::vector<std::string> autoTagsByUrl(const std::string& url, const std::string& referrer,
                                           const std::string& comment) const;
    // Tags dragged from the tag panel join the field's; false for data that names no tag.
    bool dropTags(const QByteArray& data);

private:
    QStringList allTagNames() const;
    void validateTagFolder(const QStringList& names);

    KavoTagger* _tagger = nullptr;
    RVTokenField* _edTags;
    QStringList _arrTagNames;
    // The field's tokens as the dialog last set them.
    QStringList _dialogTags;
};
