/*
 * Walks a ZIP archive from first to last entry and returns names and unpacked contents in archive
 * order, or an empty list if it cannot be opened.
 */
#pragma once

#include <unzip.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// Reads every entry of a ZIP archive with minizip, for checking archives.
struct ZipEntry
{
    QString name;
    QByteArray data;
};

inline QList<ZipEntry> readZip(const QString &path)
{
    QList<ZipEntry> entries;
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip)
        return entries;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        // The zeroed array and the size less one keep the name terminated, however long it is.
        char name[512] = {};
        unz_file_info64 info {};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        ZipEntry entry {QString::fromUtf8(name), {}};
        if (unzOpenCurrentFile(zip) == UNZ_OK) {
            entry.data.resize(qsizetype(info.uncompressed_size));
            const int read = unzReadCurrentFile(zip, entry.data.data(), unsigned(entry.data.size()));
            // A read error is negative and leaves the data empty.
            entry.data.resize(qMax(0, read));
            unzCloseCurrentFile(zip);
        }
        entries.append(entry);
    }
    unzClose(zip);
    return entries;
}
