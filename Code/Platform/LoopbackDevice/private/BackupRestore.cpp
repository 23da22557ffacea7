/*
 * Plays the device's part in a restore: it asks the host for the backup's files, collects them in
 * a staging folder and gives that folder to the backend. run() drives it in a fixed order, since
 * the manifests must arrive before storedFiles() can tell which other files to request. download()
 * sends one request and receiveFiles() unpacks the stream that answers it. A broken stream ends
 * the connection without a result, while a backup that is merely incomplete is reported to the
 * host as an error.
 */
#include "BackupRestore.h"

#include "BackupService.h"
#include "LoopbackChannel.h"
#include "LoopbackContext.h"

#include "Handsetlink/SimulatedDeviceBackend.h"
#include "Foundation/SqliteDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

namespace BackupRestore {

namespace {

const QString kEmpty = QStringLiteral("___EmptyParameterString___");
// The first byte of each block says what the block is: more data, the end of a file, or a file
// that the host could not supply.
constexpr char kCodeFileData = 0x0c;
constexpr char kCodeSuccess = 0x00;
constexpr char kCodeErrorLocal = 0x06;
constexpr quint32 kMaxName = 4096;
// Checked before the buffer is resized, so the length a host states cannot ask for more than 64
// MiB.
constexpr quint32 kMaxBlock = 64 << 20;
constexpr int kBatch = 64;
constexpr int kErrorFailed = 1;
constexpr int kHangUpWaitMs = 3000;

// The restore's own reporter: the host leaving stops the backend.
class RestoreReporter : public DeviceOperationReporter
{
public:
    explicit RestoreReporter(LoopbackChannel &channel)
        : m_channel(channel)
    { }
    const std::atomic<bool> *stopFlag() const override
    {
        // The channel is looked at whenever the backend asks for the flag. Once set it stays set,
        // and it is mutable because the asking method is const.
        if (m_channel.isClosed())
            m_stop = true;
        return &m_stop;
    }

private:
    LoopbackChannel &m_channel;
    mutable std::atomic<bool> m_stop {false};
};

// The host's answer to one download request, the files written below
// staging under their names without the source's folder. False when the
// stream is broken; *missing counts the files the host did not send.
bool receiveFiles(BackupService &service, const QString &source, const QString &staging, int *missing)
{
    // The stream is a run of files: name length, name, then blocks of length, code and data until
    // a block that ends the file. Lengths are big-endian and four bytes long.
    LoopbackChannel &channel = service.channel();
    const int wait = service.context().idleTimeoutMs;
    auto readLength = [&](quint32 *value) {
        char bytes[4];
        if (!channel.readExact(bytes, 4, wait))
            return false;
        *value = qFromBigEndian<quint32>(bytes);
        return true;
    };
    // The names a restore may write: the two manifests, or two hex digits, a slash and 40 hex
    // digits. Anything else breaks off the transfer, which keeps names with ".." or further
    // folders from becoming paths.
    static const QRegularExpression safe(
        QStringLiteral("^(Manifest\\.(plist|db)|[0-9a-f]{2}/[0-9a-f]{40})$"));
    QByteArray block;
    for (;;) {
        quint32 length = 0;
        if (!readLength(&length))
            return false;
        // Zero in place of a name's length ends the whole answer, not just a file.
        if (length == 0)
            break;
        if (length > kMaxName)
            return false;
        QByteArray name(length, Qt::Uninitialized);
        if (!channel.readExact(name.data(), length, wait))
            return false;
        const QString path = QString::fromUtf8(name);
        // The prefix is tested on the next line; mid() gives an empty string for a path that is
        // too short, and the pattern refuses that.
        const QString relative = path.mid(source.size() + 1);
        if (!path.startsWith(source + u'/') || !safe.match(relative).hasMatch())
            return false;
        const QString local = staging + u'/' + relative;
        if (!QDir().mkpath(QFileInfo(local).path()))
            return false;
        QFile file(local);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        for (;;) {
            // The length includes the code byte, so 0 could not even hold the code and is refused.
            // It also makes block.at(0) below valid.
            if (!readLength(&length) || length == 0 || length > kMaxBlock)
                return false;
            block.resize(length);
            if (!channel.readExact(block.data(), length, wait))
                return false;
            const char code = block.at(0);
            if (code == kCodeFileData) {
                if (file.write(block.constData() + 1, length - 1) != qint64(length - 1))
                    return false;
                continue;
            }
            // The rest of this block is not used. The file was already created, perhaps with some
            // data in it, so it is removed and counted, and the loop goes on to the next name.
            if (code == kCodeErrorLocal) {
                file.close();
                file.remove();
                ++*missing;
            } else if (code != kCodeSuccess) {
                return false;
            }
            break;
        }
    }
    service.readStatus(); // a "Multi status" for missing files is counted above
    return true;
}

// True means the stream was read to its end, not that each file came: the caller has to look at
// *missing, which adds up over several calls.
bool download(BackupService &service, const QString &source, const QStringList &names, double progress,
    const QString &staging, int *missing)
{
    QVariantList paths;
    for (const QString &name : names)
        paths.append(QString(source + u'/' + name));
    return service.sendMessage({QStringLiteral("DLMessageDownloadFiles"), paths, kEmpty, progress})
        && receiveFiles(service, source, staging, missing);
}

// The hashed names of the files the backup's records hold.
QStringList storedFiles(const QString &manifestDb)
{
    QStringList names;
    SqliteDatabase db;
    if (!db.open(manifestDb, SqliteDatabase::OpenMode::Immutable))
        return names;
    // Rows with other flags have no file to fetch. The id becomes part of a path, hence the check
    // against 40 hex digits; "ab12…" is requested as "ab/ab12…".
    SqliteQuery select(db, QStringLiteral("SELECT fileID FROM Files WHERE flags = 1"));
    static const QRegularExpression hashed(QStringLiteral("^[0-9a-f]{40}$"));
    while (select.isValid() && select.step()) {
        const QString id = select.text(0);
        if (hashed.match(id).hasMatch())
            names.append(id.left(2) + u'/' + id);
    }
    return names;
}

} // namespace

bool run(BackupService &service, const QVariantMap &message)
{
    SimulatedDeviceBackend &backend = *service.context().backend;
    if (message.value(QStringLiteral("TargetIdentifier")).toString() != service.target())
        return service.sendResult(kErrorFailed, QStringLiteral("unknown target"));
    // A backup may have been made from another device. The source names the host's folder only;
    // the data goes to the target.
    QString source = message.value(QStringLiteral("SourceIdentifier")).toString();
    if (source.isEmpty())
        source = service.target();
    const QVariantMap options = message.value(QStringLiteral("Options")).toMap();
    if (options.contains(QStringLiteral("Password")))
        return service.sendResult(
            kErrorFailed, QStringLiteral("this device restores unencrypted backups only"));

    // The staging folder lies in the device folder, so a restore never
    // writes anywhere else.
    QTemporaryDir staging(
        QDir(backend.deviceFolder(service.device())).filePath(QStringLiteral(".restore-XXXXXX")));
    // The folder and what was received are deleted when run() returns, on every path.
    if (!staging.isValid())
        return service.sendResult(kErrorFailed, QStringLiteral("the device has no room for the restore"));
    int missing = 0;
    // False here means that the stream can no longer be followed, so no result is sent, unlike in
    // the checks around it.
    if (!download(service, source, {QStringLiteral("Manifest.plist"), QStringLiteral("Manifest.db")}, 0.0,
            staging.path(), &missing))
        return false;
    if (missing != 0)
        return service.sendResult(kErrorFailed, QStringLiteral("the backup has no manifest"));
    const QStringList files = storedFiles(staging.filePath(QStringLiteral("Manifest.db")));
    // Asks for 64 files at a time. With 130 files the requests start at 0, 64 and 128 and report
    // 0, about 44 and about 89 percent; the part above 90 is left for the backend's work.
    for (qsizetype i = 0; i < files.size(); i += kBatch) {
        const double progress = 90.0 * double(i) / double(files.size());
        if (!download(service, source, files.mid(i, kBatch), progress, staging.path(), &missing))
            return false;
    }
    // Checked before the backend is called, so an incomplete backup does not touch the device's
    // data.
    if (missing != 0)
        return service.sendResult(
            kErrorFailed, QStringLiteral("%1 files of the backup are missing").arg(missing));

    RestoreReporter reporter(service.channel());
    const QString udid = service.device().UDID();
    const DeviceOperationResult result
        = backend.restoreWholeBackup(service.device(), staging.path(), reporter);
    // A host that left has set the reporter's flag and can no longer be told anything.
    if (service.channel().isClosed())
        return false;
    if (result.result != 0)
        return service.sendResult(
            result.error != 0 ? result.error : kErrorFailed, QStringLiteral("the restore failed"));
    const bool sent = service.sendResult(0, QString());
    // The device restarts to take up what it received, unless asked not to,
    // once the host has read the result and hung up (or after a while).
    if (options.value(QStringLiteral("RestoreShouldReboot"), true).toBool()) {
        // Restarting at once could cut the connection before the host has read the result. The
        // wait ends when the host hangs up or sends something, or after 3 seconds. The false then
        // ends the service, as the device is going away.
        service.channel().waitReadable(kHangUpWaitMs);
        backend.restartDevice(udid);
        return false;
    }
    return sent;
}

} // namespace BackupRestore
