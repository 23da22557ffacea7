/*
 * Builds the inputs of the decryption tests and starts the runs. Sample files and cheap encryption
 * options feed the encrypted backup, start hands it to StartDecrypt with a recorder as callback,
 * and setRecordedSize alters a finished backup beforehand.
 */
#include "DecryptHarness.h"

#include "Vaultopen/VaultDecrypt.h"
#include "Vaultopen/VaultFileRecord.h"

#include <sqlite3.h>

#include <QFile>

namespace DecryptHarness {

// Ten rounds in both iteration counts keep key derivation quick.
VaultEncryptor::Options fastOptions(bool doubleProtection)
{
    VaultEncryptor::Options options;
    options.passwordIterations = 10;
    options.iterations = 10;
    options.doubleProtection = doubleProtection;
    return options;
}

QList<VaultFixture::File> sampleFiles()
{
    QByteArray big(3 * 1024 * 1024 + 5, '\0'); // spans several read chunks
    // As a byte, i * 131 repeats every 256 positions; the shifted term changes the pattern every
    // 2048, so misplaced chunks show up.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char((i * 131) ^ (i >> 11));
    // The explicit length 21 keeps the zero byte and what follows it.
    return {
        {QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"),
            QByteArray("SQLite format 3\0 rest", 21), 3},
        {QStringLiteral("HomeDomain"), QStringLiteral("Library/empty"), QByteArray(), 3},
        {QStringLiteral("HomeDomain"), QStringLiteral("Library/one"), QByteArray("x"), 1},
        {QStringLiteral("HomeDomain"), QStringLiteral("Library/block"), QByteArray(16, 'b'), 2},
        {QStringLiteral("CameraRollDomain"), QStringLiteral("Media/DCIM/100APPLE/IMG_0001.MOV"), big, 4},
        {QStringLiteral("AppDomain-com.example.chat"), QStringLiteral("Documents/\u00e9t\u00e9.txt"),
            QByteArray("summer"), 11},
    };
}

void *start(const QString &src, const QString &dst, const QByteArray &password, Recorder *recorder)
{
    return StartDecrypt(QFile::encodeName(src).constData(), QFile::encodeName(dst).constData(),
        password.constData(), recorder);
}

// Changes the manifest record but not the stored file, so the two disagree. The backup must have
// been encrypted with kPassword.
bool setRecordedSize(const QString &src, const char *relativePath, qint64 size)
{
    return VaultFixture::editEncryptedManifest(src, kPassword, [&](sqlite3 *db) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT file FROM Files WHERE relativePath = ?1", -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, relativePath, -1, SQLITE_STATIC);
        VaultFileRecord record;
        const bool found = sqlite3_step(stmt) == SQLITE_ROW
            && VaultFileRecord::fromArchive(
                QByteArray(
                    static_cast<const char *>(sqlite3_column_blob(stmt, 0)), sqlite3_column_bytes(stmt, 0)),
                &record);
        sqlite3_finalize(stmt);
        record.size = size;
        const QByteArray blob = record.toArchive();
        sqlite3_prepare_v2(db, "UPDATE Files SET file = ?1 WHERE relativePath = ?2", -1, &stmt, nullptr);
        sqlite3_bind_blob(stmt, 1, blob.constData(), int(blob.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, relativePath, -1, SQLITE_STATIC);
        // Without a matching row the update is not run, and false leaves Manifest.db unchanged.
        const bool ok = found && sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_finalize(stmt);
        return ok;
    });
}

} // namespace DecryptHarness
