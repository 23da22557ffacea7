/*
 * Writes the two parts of a simulated device folder: a device.json and files below media/. A
 * caller takes the description, changes or extends it if needed, and passes it to the JSON writer;
 * media files are written independently of it. Both writers create missing folders and return
 * false when a file cannot be written.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// Writes a simulated device folder: device.json plus media files.
struct DeviceFolderFixture
{
    static QJsonObject description(
        const QString &udid, qint32 state = 1, const QString &productType = QStringLiteral("iPhone10,3"))
    {
        QJsonObject json;
        json.insert(QStringLiteral("udid"), udid);
        // Name and serial number derive from the identifier: "00008110-..." gives "Phone 0000" and
        // "SN000081", so identifiers with the same first characters share them.
        json.insert(QStringLiteral("name"), QString(QStringLiteral("Phone ") + udid.left(4)));
        json.insert(QStringLiteral("productType"), productType);
        json.insert(QStringLiteral("serialNumber"), QString(QStringLiteral("SN") + udid.left(6)));
        json.insert(QStringLiteral("iOSVersion"), QStringLiteral("16.4.1"));
        json.insert(QStringLiteral("state"), state);
        json.insert(QStringLiteral("capacity"), 64000000000.0);
        json.insert(QStringLiteral("freeBytes"), 20000000000.0);
        return json;
    }

    static bool writeJson(const QString &folder, const QJsonObject &json)
    {
        QDir().mkpath(folder);
        // Write beside and rename, as an editor would, so a watcher never
        // reads a half-written file.
        const QString target = QDir(folder).filePath(QStringLiteral("device.json"));
        const QString temp = target + QStringLiteral(".tmp");
        QFile file(temp);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QJsonDocument(json).toJson());
        file.close();
        // QFile::rename does not overwrite, so an existing target has to go first. On the first
        // write there is nothing to remove, and that result is ignored.
        QFile::remove(target);
        return QFile::rename(temp, target);
    }

    static bool writeMedia(const QString &folder, const QString &relativePath, const QByteArray &content)
    {
        const QString path = QDir(folder).filePath(QStringLiteral("media/") + relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A short write counts as failure too, since the byte count must match.
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }
};
