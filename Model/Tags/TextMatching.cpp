#include "Model/Tags/TextMatching.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace TextMatching {

namespace {

QString fold(std::string_view text)
{
    const QString decomposed =
        QString::fromUtf8(text.data(), qsizetype(text.size())).normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining &&
            category != QChar::Mark_Enclosing)
            stripped.append(c);
    }
    return stripped.toCaseFolded();
}

} // namespace

std::string foldCaseAndDiacritics(std::string_view text)
{
    return fold(text).toStdString();
}

bool likeMatch(std::string_view text, std::string_view pattern)
{
    // Whole code points, so that "?" takes a character outside the basic plane as one.
    const QList<uint> t = fold(text).toUcs4();
    const QList<uint> p = fold(pattern).toUcs4();
    qsizetype ti = 0, pi = 0;
    qsizetype starAt = -1, resumeAt = 0;
    while (ti < t.size()) {
        if (pi < p.size() && (p[pi] == '?' || (p[pi] != '*' && p[pi] == t[ti]))) {
            ++ti;
            ++pi;
        } else if (pi < p.size() && p[pi] == '*') {
            starAt = pi++;
            resumeAt = ti;
        } else if (starAt >= 0) {
            // Let the last star take one more character and try again from there.
            pi = starAt + 1;
            ti = ++resumeAt;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

} // namespace TextMatching
