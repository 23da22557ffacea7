/*
 * Keeps one string per key in a hash behind a single mutex; create() or the first setValueForKey()
 * makes the table, a second insert replaces the value, and an unknown key reads as an empty
 * string.
 */
#include "RSDeviceArray.h"

#include <QHash>
#include <QMutex>

#include <optional>

namespace {

QMutex g_lock;
std::optional<QHash<QString, QString>> g_table;

} // namespace

void RSDeviceArray::create()
{
    QMutexLocker locker(&g_lock);
    if (!g_table)
        g_table.emplace();
}

bool RSDeviceArray::exists()
{
    QMutexLocker locker(&g_lock);
    return g_table.has_value();
}

QString RSDeviceArray::valueForKey(const QString &udid)
{
    QMutexLocker locker(&g_lock);
    return g_table ? g_table->value(udid) : QString();
}

void RSDeviceArray::setValueForKey(const QString &url, const QString &udid)
{
    QMutexLocker locker(&g_lock);
    if (!g_table)
        g_table.emplace();
    g_table->insert(udid, url);
}
