/*
 * Answers how much room a volume has and how much is missing for a planned write. The queries all
 * go through volumeFreeBytes, where a test override, guarded by a mutex, takes the place of the
 * real figure.
 */
#include "DiskSpace.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStorageInfo>

namespace {
QMutex g_mutex;
std::optional<double> g_override;
} // namespace

bool DiskSpace::volumeFreeBytes(const QString &path, double *freeBytes, QString *error)
{
    {
        QMutexLocker lock(&g_mutex);
        if (g_override) {
            if (*g_override < 0) {
                *error = QStringLiteral("volume query failed");
                return false;
            }
            *freeBytes = *g_override;
            return true;
        }
    }
    // A destination that is not made yet lies on the volume of its nearest
    // existing parent.
    QString probe = QDir::cleanPath(path);
    while (!probe.isEmpty() && !QFileInfo::exists(probe)) {
        const QString parent = QFileInfo(probe).path();
        // The root is its own parent, so the climb ends here even if nothing on the way exists.
        if (parent == probe)
            break;
        probe = parent;
    }
    QStorageInfo info(probe);
    if (!info.isValid() || !info.isReady()) {
        *error = QStringLiteral("cannot read the volume of %1").arg(path);
        return false;
    }
    *freeBytes = double(info.bytesAvailable());
    return true;
}

qint64 DiskSpace::freeBytes(const QString &path)
{
    double bytes = 0;
    QString error;
    return volumeFreeBytes(path, &bytes, &error) ? qint64(bytes) : -1;
}

qint64 DiskSpace::shortfall(qint64 needBytes, const QString &path)
{
    double freeBytes = 0;
    QString error;
    // With no free space assumed, the whole of needBytes is reported missing.
    if (!volumeFreeBytes(path, &freeBytes, &error))
        freeBytes = 0;
    return shortfallWithFreeBytes(needBytes, freeBytes);
}

qint64 DiskSpace::shortfallWithFreeBytes(qint64 needBytes, double freeBytes)
{
    // Only 40% counts as usable: with 1000 bytes free, 400 are usable, so a need of 300 gives 0
    // and a need of 500 gives 100.
    const double usable = freeBytes - 0.6 * freeBytes;
    if (usable > double(needBytes))
        return 0;
    return qint64(double(needBytes) - usable);
}

void DiskSpace::setOverrideForTesting(std::optional<double> freeBytes)
{
    QMutexLocker lock(&g_mutex);
    g_override = freeBytes;
}
