/*
 * Keeps a group's title, items and range in memory and reaches the collapsed flag through the user
 * defaults. The getter and the setter both build the key from the current title, so a changed
 * title leads to another stored flag.
 */
#include "GXCollectionViewGroup.h"

#include "Foundation/UserDefaults.h"

#include <memory>

std::shared_ptr<GXCollectionViewGroup> GXCollectionViewGroup::groupWithTitle(
    const QString &title, const GXRange &range, const QVariantList &items)
{
    return std::make_shared<GXCollectionViewGroup>(title, range, items);
}

GXCollectionViewGroup::GXCollectionViewGroup(
    const QString &title, const GXRange &range, const QVariantList &items)
    : m_title(title)
    , m_itemArray(items)
    , m_itemRange(range)
{ }

bool GXCollectionViewGroup::isCollapsed() const
{
    return UserDefaults::standard().boolForKey(defaultsIdentifier());
}

void GXCollectionViewGroup::setIsCollapsed(bool collapsed)
{
    // Stored before the signal goes out, so a slot that calls isCollapsed() reads the new value.
    // The signal is sent even when the flag already had this value.
    UserDefaults::standard().setBool(collapsed, defaultsIdentifier());
    UserDefaults::standard().synchronize();
    Q_EMIT isCollapsedChanged(collapsed);
}

QString GXCollectionViewGroup::defaultsIdentifier() const
{
    return QStringLiteral("collectionGroup%1Status").arg(m_title);
}

QString GXCollectionViewGroup::description() const
{
    return QStringLiteral("%1 {%2, %3}").arg(m_title).arg(m_itemRange.location).arg(m_itemRange.length);
}
