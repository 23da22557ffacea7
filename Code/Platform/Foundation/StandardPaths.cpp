#include "StandardPaths.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace {

QMutex g_mutex;
QString g_root;

QString underRoot(const char *sub)
{
    QMutexLocker lock(&g_mutex);
    if (g_root.isEmpty())
        return QString();
    return g_root + QLatin1Char('/') + QLatin1String(sub);
}

} // namespace

QString StandardPaths::applicationSupport()
{
    const QString r = underRoot("AppSupport");
    if (!r.isEmpty())
        return r;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString StandardPaths::documents()
{
    const QString r = underRoot("Documents");
    if (!r.isEmpty())
        return r;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString StandardPaths::home()
{
    const QString r = underRoot("Home");
    if (!r.isEmpty())
        return r;
    return QDir::homePath();
}

QString StandardPaths::systemTemporary()
{
    const QString r = underRoot("Tmp");
    if (!r.isEmpty())
        return r;
    return QDir::tempPath();
}

void StandardPaths::setRootForTesting(const QString &root)
{
    QString clean = root.isEmpty() ? QString() : QDir::cleanPath(QDir(root).absolutePath());
    if (!clean.isEmpty()) {
        for (const char *sub : {"AppSupport", "Documents", "Home", "Tmp"})
            QDir().mkpath(clean + QLatin1Char('/') + QLatin1String(sub));
    }
    QMutexLocker lock(&g_mutex);
    g_root = clean;
}
