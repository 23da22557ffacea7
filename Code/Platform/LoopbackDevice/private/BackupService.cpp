/*
 * Speaks the device's side of the backup protocol on one connection. run() exchanges versions,
 * then takes one request after another and passes each to its handler; while a handler works, the
 * roles turn round and the device asks the host to list, remove or store files. Those requests go
 * out through sendMessage() and are confirmed through readStatus(), strictly in turn, so a status
 * left unread would be taken for the answer to the next request. Handlers return false when the
 * connection cannot go on; a failed operation is reported with sendResult() and leaves it open.
 */
#include "BackupService.h"

#include "BackupRestore.h"
#include "BackupUpload.h"
#include "HostileBackup.h"
#include "LoopbackChannel.h"
#include "LoopbackContext.h"
#include "LoopbackRegistry.h"

#include "Handsetlink/SimulatedDeviceBackend.h"
#include "Foundation/FileTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

const QString kEmpty = QStringLiteral("___EmptyParameterString___");
constexpr char kCodeFileData = 0x0c;
constexpr char kCodeSuccess = 0x00;
// The data of one block, without the five bytes of length and code in front of it.
constexpr qint64 kBlockSize = 256 * 1024;

// Error codes of the process message that ends a backup or password change.
constexpr int kErrorFailed = 1;
constexpr int kErrorCancelled = 2;
constexpr int kErrorDeviceFull = 23;
constexpr int kErrorComputerFull = 33;

} // namespace

// The device may be null when the id is no longer known; run() checks that before anything uses
// it.
BackupService::BackupService(
    LoopbackContext &context, std::shared_ptr<LoopbackChannel> channel, quint32 deviceId)
    : m_context(context)
    , m_channel(std::move(channel))
    , m_deviceId(deviceId)
    , m_device(context.registry->deviceForId(deviceId))
{ }

bool BackupService::sendMessage(const QVariantList &message)
{
    return m_channel->writePlist(message, PropertyList::Format::Binary);
}

// False covers two cases: the stream broke or held another message, or the host answered with an
// error. m_hostRefused tells them apart for backup(). It changes only when a status really
// arrives, so it holds the latest answer.
bool BackupService::readStatus(QVariant *status)
{
    QVariant value;
    if (!m_channel->readPlist(&value, m_context.idleTimeoutMs, m_context.maxMessageBytes))
        return false;
    const QVariantList message = value.toList();
    if (message.value(0).toString() != QLatin1String("DLMessageStatusResponse"))
        return false;
    // The payload, such as free space or a folder listing, is the fourth element. It is handed
    // over even when the host reports an error.
    if (status)
        *status = message.value(3);
    m_hostRefused = message.value(1).toLongLong() != 0;
    return !m_hostRefused;
}

// True means the message was sent, also when it carries an error, so the connection stays open for
// another request. The description is left out when empty.
bool BackupService::sendResult(int errorCode, const QString &description)
{
    QVariantMap result {{QStringLiteral("MessageName"), QStringLiteral("Response")},
        {QStringLiteral("ErrorCode"), errorCode}};
    if (!description.isEmpty())
        result.insert(QStringLiteral("ErrorDescription"), description);
    return sendMessage({QStringLiteral("DLMessageProcessMessage"), result});
}

bool BackupService::createDirectory(const QString &path)
{
    return sendMessage({QStringLiteral("DLMessageCreateDirectory"), path, kEmpty, 0.0}) && readStatus();
}

bool BackupService::uploadFiles(const QList<QPair<QString, QString>> &files, double progress)
{
    // Announced before the data so that the host can show progress. The end of a file is marked in
    // the stream itself and does not depend on this number.
    qint64 total = 0;
    for (const auto &file : files)
        total += QFileInfo(file.first).size();
    if (!sendMessage({QStringLiteral("DLMessageUploadFiles"), QVariantMap(), progress, total}))
        return false;
    // Five bytes in front of the data are kept for length and code, so that a block goes out in
    // one write without copying.
    QByteArray block(kBlockSize + 5, Qt::Uninitialized);
    auto writeName = [this](const QString &name) {
        const QByteArray bytes = name.toUtf8();
        char length[4];
        qToBigEndian<quint32>(quint32(bytes.size()), length);
        return m_channel->writeAll(length, 4) && m_channel->writeAll(bytes);
    };
    for (const auto &[local, remote] : files) {
        QFile file(local);
        // The format has two names in front of each file; both are the name on the host here. A
        // failure at this point leaves the announced stream unfinished, so the caller cannot send
        // anything else on it.
        if (!file.open(QIODevice::ReadOnly) || !writeName(remote) || !writeName(remote))
            return false;
        for (;;) {
            const qint64 n = file.read(block.data() + 5, kBlockSize);
            if (n < 0)
                return false;
            if (n == 0)
                break;
            // The length counts the code byte as well. A file of 300 KiB goes out as blocks with
            // the lengths 262145 and 45057, followed by the end block; an empty file has the end
            // block only.
            qToBigEndian<quint32>(quint32(n + 1), block.data());
            block[4] = kCodeFileData;
            if (!m_channel->writeAll(block.constData(), n + 5))
                return false;
        }
        // A block of length 1 is just its code and closes this file.
        char end[5];
        qToBigEndian<quint32>(1, end);
        end[4] = kCodeSuccess;
        if (!m_channel->writeAll(end, 5))
            return false;
    }
    // A zero where the next name's length would stand ends the upload. Only then does the host
    // answer, so the status must not be read earlier.
    const char done[4] = {0, 0, 0, 0};
    return m_channel->writeAll(done, 4) && readStatus();
}

// The device speaks first, the host has to accept with DLVersionsOk, and the ready message then
// allows it to send requests.
bool BackupService::versionExchange()
{
    if (!sendMessage({QStringLiteral("DLMessageVersionExchange"), 300, 0}))
        return false;
    QVariant reply;
    if (!m_channel->readPlist(&reply, m_context.idleTimeoutMs, m_context.maxMessageBytes))
        return false;
    const QVariantList list = reply.toList();
    if (list.value(0).toString() != QLatin1String("DLMessageVersionExchange")
        || list.value(1).toString() != QLatin1String("DLVersionsOk"))
        return false;
    return sendMessage({QStringLiteral("DLMessageDeviceReady")});
}

void BackupService::run()
{
    if (!m_device || !versionExchange())
        return;
    m_target = m_device->UDID();
    // The stopping flag is looked at between requests only; a handler that is running is not
    // interrupted by it.
    while (!m_context.stopping.load()) {
        QVariant value;
        if (!m_channel->readPlist(&value, m_context.idleTimeoutMs, m_context.maxMessageBytes))
            return;
        const QVariantList message = value.toList();
        const QString kind = message.value(0).toString();
        if (kind == QLatin1String("DLMessageDisconnect"))
            return;
        if (kind != QLatin1String("DLMessageProcessMessage"))
            return;
        const QVariantMap request = message.value(1).toMap();
        const QString name = request.value(QStringLiteral("MessageName")).toString();
        bool ok = true;
        // An unknown request is answered with an error and does not end the connection, unlike an
        // unknown kind of message above.
        if (name == QLatin1String("Hello"))
            ok = hello(request);
        else if (name == QLatin1String("Backup"))
            ok = backup(request);
        else if (name == QLatin1String("Restore"))
            ok = BackupRestore::run(*this, request);
        else if (name == QLatin1String("ChangePassword"))
            ok = changePassword(request);
        else
            ok = sendResult(kErrorFailed, QStringLiteral("%1 is not supported by this device").arg(name));
        if (!ok)
            return;
    }
}

bool BackupService::hello(const QVariantMap &message)
{
    const QVariantList versions = message.value(QStringLiteral("SupportedProtocolVersions")).toList();
    // Picks the highest version that both sides know: 2.0 and 2.1 give 2.1, while 1.0 and 3.0
    // leave 0, which is answered with error code 1 and no version.
    double best = 0;
    for (const QVariant &version : versions) {
        const double v = version.toDouble();
        if ((v == 2.0 || v == 2.1) && v > best)
            best = v;
    }
    QVariantMap reply {{QStringLiteral("MessageName"), QStringLiteral("Response")},
        {QStringLiteral("ErrorCode"), best > 0 ? 0 : 1}};
    if (best > 0)
        reply.insert(QStringLiteral("ProtocolVersion"), best);
    return sendMessage({QStringLiteral("DLMessageProcessMessage"), reply});
}

// The order is part of the protocol with the host: free space, listing, removal of the old
// manifests, then the files. A false from one of these steps ends the connection, as no result can
// be relied on to arrive.
bool BackupService::backup(const QVariantMap &message)
{
    SimulatedDeviceBackend &backend = *m_context.backend;
    if (message.value(QStringLiteral("TargetIdentifier")).toString() != m_target)
        return sendResult(kErrorFailed, QStringLiteral("unknown target"));

    // Kept until the size of the backup is compared with it further down.
    QVariant free;
    if (!sendMessage({QStringLiteral("DLMessageGetFreeDiskSpace"), m_target}) || !readStatus(&free))
        return false;
    const QJsonObject script = backend.deviceJson(*m_device).value(QLatin1String("script")).toObject();
    const QString hostile = script.value(QLatin1String("hostile")).toString();
    // Scripted misbehaviour takes over before the old manifests are listed or removed here.
    if (!hostile.isEmpty())
        return HostileBackup::run(*this, hostile, script.value(QLatin1String("hostilePath")).toString());
    // The host's folder stops being a backup until this one finishes.
    QVariant listing;
    if (!sendMessage({QStringLiteral("DLContentsOfDirectory"), m_target}) || !readStatus(&listing))
        return false;
    QVariantList stale;
    for (const char *name : {"Manifest.plist", "Manifest.db"}) {
        if (listing.toMap().contains(QLatin1String(name)))
            stale.append(QString(m_target + u'/' + QLatin1String(name)));
    }
    if (!stale.isEmpty()
        && (!sendMessage({QStringLiteral("DLMessageRemoveItems"), stale, QVariantMap(), 0.0})
            || !readStatus()))
        return false;
    const QString source = QDir(backend.deviceFolder(*m_device)).filePath(QStringLiteral("backup"));
    // Both numbers are in bytes. An answer without a usable number becomes 0, so any backup that
    // has content is then refused as not fitting.
    if (free.toLongLong() < FileTree::size(source, FileTree::FileLinks::Skip))
        return sendResult(kErrorComputerFull, QStringLiteral("not enough free space on the computer"));

    // Deleted with all it holds when backup() returns, so the upload has to be finished before
    // that.
    QTemporaryDir staging;
    if (!staging.isValid())
        return sendResult(kErrorDeviceFull, QStringLiteral("the device has no room to prepare the backup"));
    // Passed to the backend as its reporter, so it is called while the backup is still being made.
    // What is left goes out in finish() after a success.
    BackupUpload upload(*this);
    const DeviceOperationResult result = backend.backupDevice(*m_device, staging.path(), 0x1, false, upload);
    if (upload.hostGone())
        return false;
    // finish() may fail although the backup itself succeeded; the checks below then find out
    // whether the host left or refused.
    if (result.result == 0 && upload.finish())
        return sendResult(0, QString());
    if (result.result != 0)
        upload.flush();
    // Asked a second time because the host may have left during finish() or flush().
    if (upload.hostGone())
        return false;
    // Comes before the backend's own result, so that a refusal by the computer is not reported as
    // a cancellation or a failure of the device.
    if (m_hostRefused)
        return sendResult(kErrorFailed, QStringLiteral("the computer did not take the backup's files"));
    // The notification goes first: once the result has arrived, a host may stop listening for it.
    if (result.result == 2) {
        // The user cancelled on the device: observers hear it, then the result.
        m_context.registry->postNotification(
            m_deviceId, QStringLiteral("com.apple.itunes-client.syncCancelRequest"));
        return sendResult(kErrorCancelled, QStringLiteral("the backup was cancelled on the device"));
    }
    return sendResult(result.error != 0 ? result.error : kErrorFailed, QStringLiteral("the backup failed"));
}

bool BackupService::changePassword(const QVariantMap &message)
{
    SimulatedDeviceBackend &backend = *m_context.backend;
    const QString oldPassword = message.value(QStringLiteral("OldPassword")).toString();
    const QString newPassword = message.value(QStringLiteral("NewPassword")).toString();
    // The presence of a key decides what is asked for, not its text: old alone turns encryption
    // off, new alone turns it on, both together change the password.
    const bool hasOld = message.contains(QStringLiteral("OldPassword"));
    const bool hasNew = message.contains(QStringLiteral("NewPassword"));
    auto done = [](int code) { return code == BackupPasswordDone || code == BackupPasswordDoneLate; };
    // Stays like this when the request has neither password, so the host gets an error and the
    // backend is not called.
    int result = BackupPasswordRefused;
    if (hasOld && hasNew) {
        // A change: the old password off, the new one on; when the new one
        // is refused the old one is put back, so the backups stay encrypted.
        result = backend.changeBackupPassword(*m_device, false, oldPassword);
        if (done(result)) {
            // The result of putting the old password back is not kept: the host is told why the
            // new one was refused.
            result = backend.changeBackupPassword(*m_device, true, newPassword);
            if (!done(result))
                backend.changeBackupPassword(*m_device, true, oldPassword);
        }
    } else if (hasOld) {
        result = backend.changeBackupPassword(*m_device, false, oldPassword);
    } else if (hasNew) {
        result = backend.changeBackupPassword(*m_device, true, newPassword);
    }
    // Sent whatever the outcome, and before the result, so observers may hear it although nothing
    // has changed.
    m_context.registry->postNotification(
        m_deviceId, QStringLiteral("com.apple.mobile.backup.domain_changed"));
    if (done(result))
        return sendResult(0, QString());
    // The device's own result, as a positive code: 31 refused or wrong
    // password, 35 the passcode prompt dismissed, 2 not answered in time.
    return sendResult(-result, QStringLiteral("the backup password was not changed"));
}
