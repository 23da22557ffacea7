/*
 * Reads the application's Info.plist into a map and finds compiled-in resources by name. The
 * single-value getters all go through infoDictionary, which parses the file on first use and keeps
 * the result in one mutex-guarded state. A non-empty test map held in that state takes precedence
 * over the file.
 */
#include "MainBundle.h"

#include "PropertyList.h"

#include <QFile>
#include <QMutex>

namespace {

struct BundleState
{
    QMutex mutex;
    bool loaded = false;
    QVariantMap info;
    QVariantMap testInfo;
};

BundleState &state()
{
    // Built on the first call, which C++ makes thread-safe, so no static-initialisation order
    // matters.
    static BundleState s;
    return s;
}

} // namespace

QVariantMap MainBundle::infoDictionary()
{
    BundleState &s = state();
    QMutexLocker lock(&s.mutex);
    if (!s.testInfo.isEmpty())
        return s.testInfo;
    if (!s.loaded) {
        // Set before reading, so a missing or broken file is tried and warned about once; later
        // calls return the empty map.
        s.loaded = true;
        QString error;
        const QVariant v = PropertyList::readFile(QStringLiteral(":/Info.plist"), &error);
        if (v.typeId() == QMetaType::QVariantMap)
            s.info = v.toMap();
        else
            qWarning("MainBundle: no usable :/Info.plist (%s)", qPrintable(error));
    }
    return s.info;
}

QVariant MainBundle::objectForInfoDictionaryKey(const QString &key)
{
    return infoDictionary().value(key);
}

QString MainBundle::stringForInfoDictionaryKey(const QString &key)
{
    return objectForInfoDictionaryKey(key).toString();
}

QString MainBundle::bundleName()
{
    return stringForInfoDictionaryKey(QStringLiteral("CFBundleName"));
}

QString MainBundle::shortVersion()
{
    return stringForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString"));
}

QString MainBundle::bundleVersion()
{
    return stringForInfoDictionaryKey(QStringLiteral("CFBundleVersion"));
}

QString MainBundle::bundleIdentifier()
{
    return stringForInfoDictionaryKey(QStringLiteral("CFBundleIdentifier"));
}

QString MainBundle::pathForResource(const QString &name, const QString &type)
{
    // Refusing ".." keeps the lookup from climbing out of the place the name is meant for.
    if (name.isEmpty() || name.contains(QLatin1String("..")))
        return QString();
    QString path = QStringLiteral(":/") + name;
    if (!type.isEmpty())
        path += QLatin1Char('.') + type;
    return QFile::exists(path) ? path : QString();
}

void MainBundle::setInfoDictionaryForTesting(const QVariantMap &info)
{
    BundleState &s = state();
    QMutexLocker lock(&s.mutex);
    s.testInfo = info;
}
