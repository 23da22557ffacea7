#include "IOSCallHistoryItem.h"

#include "private/ParseUtil.h"

QVariant IOSCallHistoryItem::valueForKey(const QString &key) const
{
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSCallHistoryItem)
    return IOSBaseItem::valueForKey(key);
}

QString IOSCallHistoryItem::typeKey(int type)
{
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
    m_shownTexts = ShownDate | ShownType | ShownDuration;
    if (m_rare) {
        m_rare->strDate = QString();
        m_rare->strType = QString();
        m_rare->strDuration = QString();
    }
}

void IOSCallHistoryItem::setShownText(ShownText which, QString RareFields::*field, const QString &value)
{
    m_shownTexts &= quint8(~which);
    if (!m_rare) {
        if (IOSItemRare::isDefault(value))
            return;
        m_rare = std::make_unique<RareFields>();
    }
    (*m_rare).*field = value;
}

QString IOSCallHistoryItem::strDate() const
{
    if (m_shownTexts & ShownDate)
        return ParseUtil::displayDate(date());
    return m_rare ? m_rare->strDate : QString();
}

void IOSCallHistoryItem::setStrDate(const QString &value)
{
    setShownText(ShownDate, &RareFields::strDate, value);
}

QString IOSCallHistoryItem::strType() const
{
    if (m_shownTexts & ShownType)
        return typeKey(type());
    return m_rare ? m_rare->strType : QString();
}

void IOSCallHistoryItem::setStrType(const QString &value)
{
    setShownText(ShownType, &RareFields::strType, value);
}

QString IOSCallHistoryItem::strDuration() const
{
    if (m_shownTexts & ShownDuration)
        return ParseUtil::displayDuration(duration());
    return m_rare ? m_rare->strDuration : QString();
}

void IOSCallHistoryItem::setStrDuration(const QString &value)
{
    setShownText(ShownDuration, &RareFields::strDuration, value);
}
