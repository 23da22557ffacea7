/*
 * Plays a device that breaks the backup protocol in a chosen way, so that a host's handling of it
 * can be tested. run selects the behaviour by mode: some modes make a single request with the
 * given path and then report a result, while the others stream far too much, stop in the middle of
 * a message or stay silent, and then close the channel. Upload streams are announced through
 * BackupService::sendMessage but written straight to the channel by writeName and writeFile. The
 * streaming loops end at the first failed write and also have a fixed upper bound.
 */
#include "HostileBackup.h"

#include "BackupService.h"
#include "LoopbackChannel.h"
#include "LoopbackContext.h"

#include "Handsetlink/SimulatedDeviceBackend.h"

#include <QtEndian>

namespace HostileBackup {

namespace {

// A block in an upload stream is a 4-byte big-endian length, one of these codes and then the data.
// The length counts the code byte.
constexpr char kCodeFileData = 0x0c;
constexpr char kCodeSuccess = 0x00;
// The longest a hostile device keeps streaming before it gives up on a
// host that neither reads nor hangs up.
constexpr qint64 kMaxBytes = qint64(64) << 30;

bool writeName(LoopbackChannel &channel, const QString &name)
{
    // The length is that of the UTF-8 bytes, not of the characters: "é" counts as 2.
    const QByteArray bytes = name.toUtf8();
    char length[4];
    qToBigEndian<quint32>(quint32(bytes.size()), length);
    return channel.writeAll(length, 4) && channel.writeAll(bytes);
}

// One small file of an upload stream, under any name.
bool writeFile(LoopbackChannel &channel, const QString &name, const QByteArray &content)
{
    char header[5];
    // For the 28 bytes that uploadOne sends, the length is 29. The closing block has length 1, as
    // it holds only its code.
    qToBigEndian<quint32>(quint32(content.size() + 1), header);
    header[4] = kCodeFileData;
    char end[5];
    qToBigEndian<quint32>(1, end);
    end[4] = kCodeSuccess;
    // The stream carries two names before a file's data; both are the same here.
    return writeName(channel, name) && writeName(channel, name) && channel.writeAll(header, 5)
        && channel.writeAll(content) && channel.writeAll(end, 5);
}

bool uploadOne(BackupService &service, const QString &name)
{
    LoopbackChannel &channel = service.channel();
    const QByteArray content("written by a hostile device\n");
    // A name length of zero stands where the next file's name would start and ends the stream.
    const char done[4] = {0, 0, 0, 0};
    return service.sendMessage({QStringLiteral("DLMessageUploadFiles"), QVariantMap(), 0.0, content.size()})
        && writeFile(channel, name, content) && channel.writeAll(done, 4);
}

// Streams data blocks of one endless file, announced as 2^63 bytes.
void hugeFile(BackupService &service)
{
    LoopbackChannel &channel = service.channel();
    const QString name = service.target() + QStringLiteral("/00/0000000000000000000000000000000000000000");
    // 2^63 is one more than a signed 64-bit integer can hold, so a host that reads the size as
    // signed overflows.
    if (!service.sendMessage({QStringLiteral("DLMessageUploadFiles"), QVariantMap(), 0.0,
            QVariant::fromValue(quint64(1) << 63)})
        || !writeName(channel, name) || !writeName(channel, name))
        return;
    QByteArray block(1 << 20, '\0');
    // The length leaves out its own 4 bytes: a block of 1048576 bytes announces 1048572, the code
    // byte and 1048571 zeros. Each block is complete in itself, so the same buffer can be sent
    // again and again.
    qToBigEndian<quint32>(quint32(block.size() - 4), block.data());
    block[4] = kCodeFileData;
    // The limit of 64 GiB is reached after 65536 blocks.
    for (qint64 sent = 0; sent < kMaxBytes && channel.writeAll(block); sent += block.size()) { }
}

void endlessUpload(BackupService &service)
{
    LoopbackChannel &channel = service.channel();
    // The announced total is 0, although each file that follows carries one byte.
    if (!service.sendMessage({QStringLiteral("DLMessageUploadFiles"), QVariantMap(), 0.0, 0}))
        return;
    for (quint64 n = 0; n < (quint64(1) << 32); ++n) {
        // The number becomes 40 hexadecimal digits, so 255 ends in "ff" after 38 zeros. Below 2^32
        // only the last 8 digits change, which puts all the files into the folder "00".
        const QString id = QStringLiteral("%1").arg(n, 40, 16, QLatin1Char('0'));
        if (!writeFile(channel, service.target() + u'/' + id.left(2) + u'/' + id, QByteArray("x")))
            return;
    }
}

void endlessMessages(BackupService &service)
{
    for (quint64 n = 0; n < (quint64(1) << 32); ++n) {
        // Each request waits for the host's status, so an error from the host ends the loop as
        // well as a lost connection.
        if (!service.sendMessage({QStringLiteral("DLContentsOfDirectory"), service.target()})
            || !service.readStatus())
            return;
    }
}

// A frame that claims almost 4 GB, then bytes for as long as the host reads.
void giantPlist(BackupService &service)
{
    LoopbackChannel &channel = service.channel();
    char header[4];
    qToBigEndian<quint32>(0xfffffff0u, header);
    if (!channel.writeAll(header, 4))
        return;
    QByteArray chunk(1 << 20, 'A');
    // 4096 chunks go out at most; the last one passes the claimed 4294967280 bytes by 16.
    for (qint64 sent = 0; sent < 0xfffffff0u && channel.writeAll(chunk); sent += chunk.size()) { }
}

// Half a message, then the cable is pulled.
void unplugMidMessage(BackupService &service)
{
    LoopbackChannel &channel = service.channel();
    // The message is encoded here instead of through sendMessage, because the header must announce
    // the full length while only half of the body follows.
    const QByteArray body
        = PropertyList::toData(QVariantList {QStringLiteral("DLMessageUploadFiles"), QVariantMap(), 0.0, 0},
            PropertyList::Format::Binary);
    char header[4];
    qToBigEndian<quint32>(quint32(body.size()), header);
    channel.writeAll(header, 4);
    channel.writeAll(body.left(body.size() / 2));
    service.context().backend->disconnect(service.device().UDID());
}

} // namespace

bool run(BackupService &service, const QString &mode, const QString &path)
{
    LoopbackChannel &channel = service.channel();
    const QString target = service.target();
    // The move and copy modes need a source that exists on the host, so this file is uploaded
    // first.
    const QString staged = target + QStringLiteral("/Status.plist");
    if (mode == QLatin1String("upload")) {
        // path: where the device asks the host to write ("../x", "/abs", a link).
        uploadOne(service, path) && service.readStatus();
        return service.sendResult(0, QString());
    }
    if (mode == QLatin1String("move") || mode == QLatin1String("copy")) {
        // A file of the backup first, then a move or copy of it to path.
        if (!uploadOne(service, staged) || !service.readStatus())
            return false;
        const QVariantList message = mode == QLatin1String("move")
            ? QVariantList {QStringLiteral("DLMessageMoveItems"), QVariantMap {{staged, path}}, QVariantMap(),
                50.0}
            : QVariantList {QStringLiteral("DLMessageCopyItem"), staged, path};
        if (!service.sendMessage(message))
            return false;
        // The host's answer does not matter here: whether it accepted or refused the path, the
        // device reports code 0 and keeps the connection.
        service.readStatus();
        return service.sendResult(0, QString());
    }
    if (mode == QLatin1String("createDirectory")) {
        service.createDirectory(path);
        return service.sendResult(0, QString());
    }
    // These modes all end at the close below. An unknown mode matches no branch and only closes
    // the channel.
    if (mode == QLatin1String("hugeFile"))
        hugeFile(service);
    else if (mode == QLatin1String("endlessUpload"))
        endlessUpload(service);
    else if (mode == QLatin1String("endlessMessages"))
        endlessMessages(service);
    else if (mode == QLatin1String("giantPlist"))
        giantPlist(service);
    else if (mode == QLatin1String("unplugMidMessage"))
        unplugMidMessage(service);
    else if (mode == QLatin1String("stall")) {
        // No answer at all: the device waits until the host hangs up.
        while (!channel.isClosed() && !channel.peerClosed() && !service.context().stopping.load())
            channel.waitReadable(200);
    }
    channel.close();
    return false;
}

} // namespace HostileBackup
