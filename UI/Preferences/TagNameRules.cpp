/*
 * Judges tag names in two layers: faultOf finds the faults the user is told about, and
 * isAcceptable adds the path and length limits on top.
 */
#include "UI/Preferences/TagNameRules.h"

#include <algorithm>

namespace TagNameRules {

Fault faultOf(const QString& name)
{
    if (name.trimmed().isEmpty())
        return Fault::blank;
    const bool control =
        std::any_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
    return control ? Fault::controlCharacter : Fault::none;
}

bool isAcceptable(const QString& name)
{
    if (faultOf(name) != Fault::none)
        return false;
    if (name == u".." || name == u"." || name == u":")
        return false;
    if (name.contains(u'/') || name.startsWith(u','))
        return false;
    // size() counts UTF-16 units, so an emoji usually uses two or more of the 250.
    return name.size() <= maximumLength;
}

} // namespace TagNameRules
