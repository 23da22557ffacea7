/*
 * Builds the text form of a position, section number before item number.
 */
#include "VXIndexPath.h"

QString VXIndexPath::description() const
{
    return QStringLiteral("<VXIndexPath>{Section:%1 Item:%2}").arg(m_section).arg(m_item);
}
