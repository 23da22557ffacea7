/*
 * Keeps key-value settings in two stores: a dictionary in the user defaults and a property-list
 * file whose path is set at run time. A write loads the whole dictionary, changes one entry and
 * saves it all back. One mutex covers both stores and the path, so these steps cannot interleave
 * between threads. The file calls find nothing until setUpConfigFile() has been given a path.
 */
#include "QKProductConfig.h"

#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {

const QString kStoreKey = QStringLiteral("keyChains");

// One lock around each read-change-write, so two writers never lose an entry.
QMutex &storeMutex()
{
    // QMutex is not recursive by default: code that holds it must not call another public method
    // of this class, or it would deadlock.
    static QMutex mutex;
    return mutex;
}

QString &configFile()
{
    static QString path;
    return path;
}

} // namespace

QVariant QKProductConfig::valueForKey(const QString &key)
{
    if (key.isEmpty())
        return QVariant();
    QMutexLocker lock(&storeMutex());
    const QVariantMap store = UserDefaults::standard().dictionaryForKey(kStoreKey);
    return store.value(key);
}

void QKProductConfig::setValue(const QVariant &value, const QString &key)
{
    if (key.isEmpty())
        return;
    QMutexLocker lock(&storeMutex());
    QVariantMap store = UserDefaults::standard().dictionaryForKey(kStoreKey);
    if (value.isValid())
        store.insert(key, value);
    else
        store.remove(key);
    UserDefaults::standard().setObject(store, kStoreKey);
}

void QKProductConfig::setUpConfigFile(const QString &path)
{
    // An empty path is ignored, and the path set earlier stays in force.
    if (path.isEmpty())
        return;
    QMutexLocker lock(&storeMutex());
    configFile() = path;
}

QVariant QKProductConfig::configValueForKey(const QString &key)
{
    QMutexLocker lock(&storeMutex());
    const QString path = configFile();
    if (key.isEmpty() || path.isEmpty() || !QFileInfo::exists(path))
        return QVariant();
    return PropertyList::readFile(path).toMap().value(key);
}

bool QKProductConfig::setConfigValue(const QVariant &value, const QString &key)
{
    QMutexLocker lock(&storeMutex());
    const QString path = configFile();
    // The file must already exist; a missing one is not created.
    if (key.isEmpty() || path.isEmpty() || !QFileInfo::exists(path))
        return false;
    PropertyList::Format format = PropertyList::Format::Xml;
    QVariantMap dict = PropertyList::readFile(path, nullptr, &format).toMap();
    if (value.isValid())
        dict.insert(key, value);
    else
        dict.remove(key);
    return PropertyList::writeFile(path, dict, format);
}
