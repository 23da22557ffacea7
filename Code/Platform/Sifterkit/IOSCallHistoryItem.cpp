/*
 * Gives a call its shown texts without storing them. One bit per text in m_shownTexts says that
 * the text is made from the call's value when read; with the bit clear, the text comes from the
 * side block, or is null without one. The public accessors only choose the bit and the member.
 */
#include "IOSCallHistoryItem.h"

#include "private/ParseUtil.h"

QVariant IOSCallHistoryItem::valueForKey(const QString &key) const
{
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSCallHistoryItem)
    return IOSBaseItem::valueForKey(key);
}

QString IOSCallHistoryItem::typeKey(int type)
{
    // Type 4 has no case of its own: it takes the default, as does an unknown value such as 0 or
    // 9.
    switch (type) {
    case 1:
        return QStringLiteral("Incoming");
    case 2:
        return QStringLiteral("Outgoing");
    case 3:
        return QStringLiteral("Missed");
    default:
        return QStringLiteral("Cancelled");
    }
}

void IOSCallHistoryItem::showTextsOnRead()
{
    // Sets all three bits (1 | 2 | 4 = 7); texts set earlier are dropped, as they would no longer
    // be read.
    m_shownTexts = ShownDate | ShownType | ShownDuration;
    if (m_rare) {
        m_rare->strDate = QString();
        m_rare->strType = QString();
        m_rare->strDuration = QString();
    }
}

void IOSCallHistoryItem::setShownText(ShownText which, QString RareFields::*field, const QString &value)
{
    // Clears just this text's bit: for the type, 7 & ~2 = 5, so date and duration are still made
    // when read. It comes before the early return so that an empty text also takes effect.
    m_shownTexts &= quint8(~which);
    if (!m_rare) {
        if (IOSItemRare::isDefault(value))
            return;
        m_rare = std::make_unique<RareFields>();
    }
    (*m_rare).*field = value;
}

QString IOSCallHistoryItem::shownText(ShownText which, QString RareFields::*field) const
{
    if (!(m_shownTexts & which))
        return m_rare ? (*m_rare).*field : QString();
    switch (which) {
    case ShownDate:
        return ParseUtil::displayDate(date());
    case ShownType:
        return typeKey(type());
    case ShownDuration:
        // Duration leaves the switch for the return below, which gives the function a result on
        // every path.
        break;
    }
    return ParseUtil::displayDuration(duration());
}

QString IOSCallHistoryItem::strDate() const
{
    return shownText(ShownDate, &RareFields::strDate);
}

void IOSCallHistoryItem::setStrDate(const QString &value)
{
    setShownText(ShownDate, &RareFields::strDate, value);
}

QString IOSCallHistoryItem::strType() const
{
    return shownText(ShownType, &RareFields::strType);
}

void IOSCallHistoryItem::setStrType(const QString &value)
{
    setShownText(ShownType, &RareFields::strType, value);
}

QString IOSCallHistoryItem::strDuration() const
{
    return shownText(ShownDuration, &RareFields::strDuration);
}

void IOSCallHistoryItem::setStrDuration(const QString &value)
{
    setShownText(ShownDuration, &RareFields::strDuration, value);
}
