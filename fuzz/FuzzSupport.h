#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

// Shared by the fuzz targets: the seed corpus each target makes from the
// project's own fixture builders, written into the corpus folder it is run
// with when that folder is still empty.
namespace FuzzSupport {

// The first argument that is not an option: the corpus folder.
inline QString corpusFolder(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-')
            return QString::fromLocal8Bit(argv[i]);
    }
    return QString();
}

inline void writeSeeds(int *argc, char ***argv, const QList<QByteArray> &seeds)
{
    const QString folder = corpusFolder(*argc, *argv);
    if (folder.isEmpty() || !QDir(folder).isEmpty())
        return;
    QDir().mkpath(folder);
    int n = 0;
    for (const QByteArray &seed : seeds) {
        QFile file(QStringLiteral("%1/seed-%2").arg(folder).arg(n++));
        if (file.open(QIODevice::WriteOnly))
            file.write(seed);
    }
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace FuzzSupport
