#pragma once
// The new-download dialog's options: the referrer, the description, the number of connections and how the
// download starts. The dialog places the controls. Main thread only.

#include <QtCore/QObject>

#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QString;

class NewTaskOptionsFields : public QObject {
    Q_OBJECT
public:
    // Two connections, started at once.
    explicit NewTaskOptionsFields(QObject* parent = nullptr);

    QLineEdit* refererField() const { return _referer; }
    QLabel* refererLabel() const { return _lblReferer; }
    QLineEdit* descrField() const { return _descr; }
    QComboBox* threadsList() const { return _threads; }
    QComboBox* startTypeList() const { return _lstStartType; }

    std::string referrer() const;
    void setReferrer(const QString& referrer);
    std::string description() const;
    void setDescription(const QString& description);
    int getThreadCount() const;
    // A count n selects item n - 1, the last item beyond it; 0 or less selects two connections.
    void setThreadsCountNumber(int count);
    void setThreadsIndex(int index);
    // 0 manually, 1 at once, 2 scheduled; another index leaves the choice as it is.
    int startType() const;
    void setStartType(int index);
    // A finished download's connections and start stay as they are.
    void setRunOptionsEnabled(bool enabled);
    // A download under way keeps the referrer it started with.
    void setReferrerEnabled(bool enabled);
    // Empty texts, two connections, started at once, everything enabled.
    void clear();

private:
    QLineEdit* _referer;
    QLabel* _lblReferer;
    QLineEdit* _descr;
    QComboBox* _threads;
    QComboBox* _lstStartType;
};
