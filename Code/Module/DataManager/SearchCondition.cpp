/*
 * Field-by-field comparison in which a null string on either side fails but two empty, non-null
 * strings match, so a condition can differ from itself.
 */
#include "SearchCondition.h"

namespace {

bool textEqual(const QString &mine, const QString &theirs)
{
    if (mine.isNull() || theirs.isNull())
        return false;
    return mine == theirs;
}

} // namespace

bool SearchCondition::isEqual(const SearchCondition &other) const
{
    return textEqual(m_text, other.m_text) && textEqual(m_simCard, other.m_simCard)
        && textEqual(m_account, other.m_account) && textEqual(m_folderName, other.m_folderName)
        && m_existingType == other.m_existingType;
}
