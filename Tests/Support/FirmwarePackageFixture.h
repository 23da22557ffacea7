#pragma once

#include <zip.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

// Firmware packages as the catalogue serves them: a ZIP with the build
// manifest, a boot image and a system image, which the simulated restore
// accepts once unpacked. For tests and the local catalogue tool.
namespace FirmwarePackageFixture {

using Entries = QList<QPair<QByteArray, QByteArray>>;

inline Entries entries(const QString &productType, const QString &version, int systemImageBytes = 512 * 1024)
{
    return {
        {"BuildManifest.plist",
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                           "<key>ProductVersion</key><string>%1</string><key>SupportedProductTypes</key>"
                           "<array><string>%2</string></array></dict></plist>\n")
                .arg(version, productType)
                .toUtf8()},
        {"Firmware/all_flash/LLB.img4", QByteArray(64 * 1024, '\x5a')},
        {"SystemImage.dmg", QByteArray(systemImageBytes, '\x33')},
    };
}

inline bool writeZip(const QString &path, const Entries &entries)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (const auto &[name, data] : entries) {
        zip_fileinfo info {};
        ok = ok
            && zipOpenNewFileInZip64(
                   zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0)
                == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zip, data.constData(), unsigned(data.size())) == ZIP_OK;
        zipCloseFileInZip(zip);
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

inline bool write(const QString &path, const QString &productType, const QString &version)
{
    return writeZip(path, entries(productType, version));
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lower-case hex, as the catalogue lists it.
inline QString sha1(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

} // namespace FirmwarePackageFixture
