#include "UI/Preferences/TagNameRules.h"

namespace TagNameRules {

bool isAcceptable(const QString& name)
{
    if (name == u".." || name == u"." || name == u" " || name == u":")
        return false;
    if (name.contains(u'/') || name.startsWith(u','))
        return false;
    return name.size() <= maximumLength;
}

} // namespace TagNameRules
