/*
 * Serves one host connection's file requests from a device's media folder, with scripted
 * misbehaviour where device.json asks for it. run() takes packets off the channel one at a time,
 * checks their lengths and hands each to handle(), which answers before the next is read. Opened
 * files live in m_handles under the numbers that open() gives out, and read, seek, tell, lock and
 * close find them there. Paths that reach the disk pass through resolve() first. An error code
 * sent to the host still counts as an answer; a false from handle() ends the connection.
 */
#include "AfcService.h"

#include "LoopbackChannel.h"
#include "LoopbackContext.h"
#include "LoopbackRegistry.h"

#include "Handsetlink/SimulatedDeviceBackend.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QThread>
#include <QtEndian>

namespace {

// The eight bytes that open a packet in both directions. Copies and comparisons take exactly 8, so
// the literal's closing null never reaches the wire.
const char kMagic[] = "CFA6LPAA";
// Five little-endian fields of eight bytes: magic, length of the whole packet, length of the
// header with its arguments, packet number, operation.
constexpr qint64 kHeaderSize = 40;
// The most one request may carry, and the most one read answers.
constexpr qint64 kMaxRequest = 1 << 20;
// 4 MiB. A host that asks for more gets a shorter answer and must ask again for the rest.
constexpr quint64 kMaxRead = 4 << 20;
// Compared byte for byte with the path the host sends, before any lookup on disk, so the file need
// not exist in media/.
const QByteArray kLockFile = QByteArrayLiteral("/com.apple.itunes.lock_sync");

// Hostile modes whose second read answer is broken (see replyBroken()).
bool breaksReads(const QString &mode)
{
    return mode == QLatin1String("overlong") || mode == QLatin1String("vast")
        || mode == QLatin1String("stalls");
}

enum Operation : quint64 {
    OpStatus = 0x01,
    OpData = 0x02,
    OpReadDir = 0x03,
    OpRemovePath = 0x08,
    OpMakeDir = 0x09,
    OpGetFileInfo = 0x0a,
    OpGetDevInfo = 0x0b,
    OpFileOpen = 0x0d,
    OpFileOpenResult = 0x0e,
    OpFileRead = 0x0f,
    OpFileWrite = 0x10,
    OpFileSeek = 0x11,
    OpFileTell = 0x12,
    OpFileTellResult = 0x13,
    OpFileClose = 0x14,
    OpRenamePath = 0x18,
    OpFileLock = 0x1b,
};

enum Error : quint64 {
    Success = 0,
    UnknownError = 1,
    InvalidArgument = 7,
    ObjectNotFound = 8,
    ObjectIsDirectory = 9,
    PermissionDenied = 10,
    NotSupported = 15,
    WouldBlock = 19,
};

// The bits of flock(): 1 shared, 2 exclusive, 8 unlock, each joined with 4 for "do not wait".
// lock() compares whole values, so a request without the 4 is answered with InvalidArgument.
constexpr quint64 kLockShared = 1 | 4;
constexpr quint64 kLockExclusive = 2 | 4;
constexpr quint64 kLockRelease = 8 | 4;
constexpr quint64 kOpenReadOnly = 1;

// Reads the 64-bit argument at a position counted in words, not bytes: index 1 covers bytes 8 to
// 15. Data too short for it gives 0, which as a handle matches nothing, because handles are
// numbered from 1.
quint64 word(const QByteArray &data, int index)
{
    return data.size() >= (index + 1) * 8 ? qFromLittleEndian<quint64>(data.constData() + index * 8) : 0;
}

// A path ends at its first null; one sent without a null is taken whole.
QByteArray pathText(const QByteArray &data)
{
    const qsizetype end = data.indexOf('\0');
    return end < 0 ? data : data.left(end);
}

// Builds the answer to the fact requests: key, null, value, null, and so on. The null after the
// last value is part of the data and counts in the packet's length.
QByteArray pairs(const QList<QPair<QByteArray, QByteArray>> &list)
{
    QByteArray out;
    for (const auto &[key, value] : list)
        out += key + '\0' + value + '\0';
    return out;
}

} // namespace

// An unknown device leaves m_udid empty, and run() then returns without reading anything. The
// script is read once here, so a later change of device.json does not alter a connection already
// open.
AfcService::AfcService(LoopbackContext &context, LoopbackChannel &channel, quint32 deviceId)
    : m_context(context)
    , m_channel(channel)
    , m_deviceId(deviceId)
{
    if (const IOSDevicePtr device = context.registry->deviceForId(deviceId)) {
        m_udid = device->UDID();
        m_media = QDir(context.backend->deviceFolder(*device)).filePath(QStringLiteral("media"));
        const QJsonObject script
            = context.backend->deviceJson(*device).value(QLatin1String("script")).toObject();
        m_hostile = script.value(QLatin1String("hostileFiles")).toString();
        m_exportFails = script.value(QLatin1String("exportError")).toInt() != 0;
    }
}

AfcService::~AfcService()
{
    // A host that hangs up lets go of its lock.
    m_context.registry->releaseFileLocks(this);
}

// Both lengths are the same because the whole data counts as arguments: 8 bytes of data give 48
// and 48. replyBroken() relies on the offsets 8 and 16 to overwrite them afterwards.
QByteArray AfcService::header(quint64 packet, quint64 operation, qsizetype dataSize)
{
    QByteArray header(kHeaderSize, '\0');
    std::memcpy(header.data(), kMagic, 8);
    qToLittleEndian<quint64>(quint64(kHeaderSize + dataSize), header.data() + 8);
    qToLittleEndian<quint64>(quint64(kHeaderSize + dataSize), header.data() + 16);
    qToLittleEndian<quint64>(packet, header.data() + 24);
    qToLittleEndian<quint64>(operation, header.data() + 32);
    return header;
}

bool AfcService::reply(quint64 packet, quint64 operation, const QByteArray &data)
{
    // One write per packet, as a device sends it.
    return m_channel.writeAll(header(packet, operation, data.size()) + data);
}

bool AfcService::replyInPieces(quint64 packet, const QByteArray &data)
{
    // The header announces the full size, so the host has to keep reading after the first write.
    // The caller asks for this only with more than one byte, so neither piece is empty: 3 bytes go
    // out as 1 and 2.
    const qsizetype half = data.size() / 2;
    if (!m_channel.writeAll(header(packet, OpData, data.size()) + data.left(half)))
        return false;
    QThread::msleep(100);
    return m_channel.writeAll(data.mid(half));
}

bool AfcService::replyBroken(quint64 packet, const QByteArray &data)
{
    // Starts from a correct header, so each mode spoils just one thing. For 8 bytes of data,
    // "overlong" keeps 48 as the packet's length but states 96 for the part inside it.
    QByteArray head = header(packet, OpData, data.size());
    if (m_hostile == QLatin1String("overlong")) {
        // The header's own length beyond the whole packet's.
        qToLittleEndian<quint64>(quint64(kHeaderSize + data.size()) * 2, head.data() + 16);
        return m_channel.writeAll(head + data);
    }
    if (m_hostile == QLatin1String("vast")) {
        // A terabyte announced, a few bytes sent.
        qToLittleEndian<quint64>(quint64(1) << 40, head.data() + 8);
        qToLittleEndian<quint64>(quint64(1) << 40, head.data() + 16);
        return m_channel.writeAll(head + data);
    }
    // "stalls": half the answer, then silence while the connection stays open.
    return m_channel.writeAll(head + data.left(data.size() / 2));
}

// The result tells whether the answer was sent, not whether the request succeeded, so a refused
// request keeps the connection alive.
bool AfcService::status(quint64 packet, quint64 code)
{
    QByteArray data(8, '\0');
    qToLittleEndian<quint64>(code, data.data());
    return reply(packet, OpStatus, data);
}

// Turns a host's path into a real path at or below media/, or sets *error and returns an empty
// string. Leading, doubled and trailing slashes and "." drop out: "//DCIM/./a.jpg" becomes
// DCIM/a.jpg, and "/" becomes media/ itself. *error is set on each way out.
QString AfcService::resolve(const QByteArray &path, quint64 *error) const
{
    QStringList parts;
    for (const QString &part : QString::fromUtf8(path).split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return *error = PermissionDenied, QString();
        if (part != QLatin1String("."))
            parts.append(part);
    }
    // Both sides are made canonical, since media/ may itself be reached through a link and a plain
    // comparison would then refuse its own files. The slash added to the root in the comparison
    // keeps out a sibling such as "media-old". A missing file or a dangling link has no canonical
    // path and counts as not found.
    const QString root = QFileInfo(m_media).canonicalFilePath();
    const QString candidate = QDir(m_media).filePath(parts.join(u'/'));
    const QString canonical = QFileInfo(candidate).canonicalFilePath();
    if (root.isEmpty() || canonical.isEmpty())
        return *error = ObjectNotFound, QString();
    // A link that leads out of media/ is not followed.
    if (canonical != root && !canonical.startsWith(root + u'/'))
        return *error = PermissionDenied, QString();
    *error = Success;
    return canonical;
}

// Returns when the host hangs up, stays silent beyond the idle timeout or sends a malformed
// packet. The stopping flag is looked at only between packets.
void AfcService::run()
{
    while (!m_udid.isEmpty() && !m_context.stopping.load()) {
        char raw[kHeaderSize];
        if (!m_channel.readExact(raw, kHeaderSize, m_context.idleTimeoutMs))
            return;
        const quint64 entire = qFromLittleEndian<quint64>(raw + 8);
        const quint64 thisLength = qFromLittleEndian<quint64>(raw + 16);
        const quint64 packet = qFromLittleEndian<quint64>(raw + 24);
        const quint64 operation = qFromLittleEndian<quint64>(raw + 32);
        // The order matters: once thisLength is at least 40 and entire at least thisLength, the
        // subtractions here and below cannot wrap around. The size limit comes before the buffer
        // is allocated from a number the host chose.
        if (std::memcmp(raw, kMagic, 8) != 0 || thisLength < quint64(kHeaderSize) || entire < thisLength
            || entire - kHeaderSize > quint64(kMaxRequest))
            return;
        QByteArray data(qsizetype(entire - kHeaderSize), Qt::Uninitialized);
        if (!m_channel.readExact(data.data(), data.size(), m_context.idleTimeoutMs))
            return;
        // The bytes beyond thisLength have been read but are not passed on. Leaving them in the
        // stream would make the next header start in the wrong place.
        if (!handle(packet, operation, data.left(qsizetype(thisLength - kHeaderSize))))
            return;
    }
}

bool AfcService::handle(quint64 packet, quint64 operation, const QByteArray &data)
{
    quint64 error = Success;
    switch (operation) {
    case OpReadDir: {
        // Answered without a look at the disk: a path ending in "/deep" contains another "deep",
        // so /DCIM/deep leads to /DCIM/deep/deep and on.
        if (m_hostile == QLatin1String("deep") && pathText(data).endsWith("/deep"))
            return reply(packet, OpData, QByteArrayLiteral(".\0..\0deep\0"));
        const QString folder = resolve(pathText(data), &error);
        if (error != Success || !QFileInfo(folder).isDir())
            return status(packet, error != Success ? error : ObjectNotFound);
        // The two dot entries are written by hand because entryList() below is told to leave them
        // out.
        QByteArray names = QByteArrayLiteral(".\0..\0");
        const QStringList entries
            = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        for (const QString &entry : entries)
            names += entry.toUtf8() + '\0';
        return reply(packet, OpData, names + hostileNames(pathText(data)));
    }
    case OpGetFileInfo:
        return fileInfo(packet, pathText(data));
    case OpGetDevInfo: {
        const IOSDevicePtr device = m_context.registry->deviceForId(m_deviceId);
        const IOSDeviceInfo info = device ? device->info() : IOSDeviceInfo();
        return reply(packet, OpData,
            pairs({{"Model", info.deviceType.toUtf8()}, {"FSTotalBytes", QByteArray::number(info.capacity)},
                {"FSFreeBytes", QByteArray::number(info.freeCapacity)}, {"FSBlockSize", "4096"}}));
    }
    case OpFileOpen:
        return open(packet, data);
    case OpFileRead: {
        const auto it = m_handles.find(word(data, 0));
        if (it == m_handles.end())
            return status(packet, InvalidArgument);
        // A handle without a QFile is the lock file or a made-up file. Its content goes out in one
        // answer, whatever length was asked for, and the next read is empty, which a host takes as
        // the end of the file.
        if (!it->file) {
            const QByteArray content = it->content;
            it->content.clear();
            return reply(packet, OpData, content);
        }
        const QByteArray read = it->file->read(qint64(qMin(word(data, 1), kMaxRead)));
        // "pieces": the second read of a session comes in two writes, a
        // moment apart, as a busy device may send it.
        if (m_hostile == QLatin1String("pieces") && ++m_reads == 2 && read.size() > 1)
            return replyInPieces(packet, read);
        if (breaksReads(m_hostile) && ++m_reads == 2)
            return replyBroken(packet, read);
        return reply(packet, OpData, read);
    }
    case OpFileSeek: {
        const auto it = m_handles.find(word(data, 0));
        // Handles without a file accept a seek and ignore it.
        if (it == m_handles.end() || !it->file)
            return status(packet, it == m_handles.end() ? InvalidArgument : Success);
        const qint64 offset = qint64(word(data, 2));
        const quint64 whence = word(data, 1); // 0 set, 1 current, 2 end
        // The offset is signed and added to the base: whence 2 with -10 in a file of 100 bytes
        // goes to 90. An unknown whence counts from the start.
        const qint64 base = whence == 1 ? it->file->pos() : whence == 2 ? it->file->size() : 0;
        return status(packet, it->file->seek(base + offset) ? Success : InvalidArgument);
    }
    case OpFileTell: {
        const auto it = m_handles.find(word(data, 0));
        if (it == m_handles.end())
            return status(packet, InvalidArgument);
        QByteArray position(8, '\0');
        qToLittleEndian<quint64>(it->file ? quint64(it->file->pos()) : 0, position.data());
        return reply(packet, OpFileTellResult, position);
    }
    case OpFileClose: {
        const quint64 handle = word(data, 0);
        if (!m_handles.contains(handle))
            return status(packet, InvalidArgument);
        // The registry must hear of it before the handle is gone, or the lock would stay taken
        // until the connection ends.
        if (m_handles.value(handle).lockFile)
            m_context.registry->unlockFile(m_udid, this);
        m_handles.remove(handle);
        return status(packet, Success);
    }
    case OpFileLock:
        return lock(packet, word(data, 0), word(data, 1));
    case OpFileWrite:
    case OpRemovePath:
    case OpMakeDir:
    case OpRenamePath:
        return status(packet, PermissionDenied); // the device's media are read-only here
    default:
        return status(packet, NotSupported);
    }
}

QByteArray AfcService::hostileNames(const QByteArray &folder) const
{
    // Names a host must not take as they stand: they would lead out of the
    // folder it copies into. Each reads as a small regular file.
    if (m_hostile == QLatin1String("names"))
        return QByteArrayLiteral("../escape-up\0/tmp/escape-absolute\0sub/../../escape-through\0");
    // Puts the first "deep" into the listing of /DCIM; from there on the listing in handle() nests
    // by itself.
    if (m_hostile == QLatin1String("deep") && folder == "/DCIM")
        return QByteArrayLiteral("deep\0");
    return {};
}

// The made-up answers come before resolve(), since those names have nothing on disk behind them
// and one like "../escape-up" would be refused for its "..".
bool AfcService::fileInfo(quint64 packet, const QByteArray &path)
{
    if (m_hostile == QLatin1String("names") && path.contains("escape-"))
        return reply(packet, OpData, pairs({{"st_size", "5"}, {"st_nlink", "1"}, {"st_ifmt", "S_IFREG"}}));
    if (m_hostile == QLatin1String("deep") && path.endsWith("/deep"))
        return reply(packet, OpData, pairs({{"st_size", "0"}, {"st_nlink", "1"}, {"st_ifmt", "S_IFDIR"}}));
    if (m_hostile == QLatin1String("link") && path.endsWith(".JPG"))
        return reply(packet, OpData,
            pairs({{"st_size", "11"}, {"st_nlink", "1"}, {"st_ifmt", "S_IFLNK"},
                {"LinkTarget", "/etc/passwd"}}));
    if (path == kLockFile)
        return reply(packet, OpData,
            pairs({{"st_size", "0"}, {"st_blocks", "0"}, {"st_nlink", "1"}, {"st_ifmt", "S_IFREG"}}));
    quint64 error = Success;
    const QString resolved = resolve(path, &error);
    if (error != Success)
        return status(packet, error);
    const QFileInfo info(resolved);
    // Milliseconds turned into nanoseconds, the unit of both time fields. The creation time
    // repeats the modification time.
    const QByteArray nanos = QByteArray::number(info.lastModified().toMSecsSinceEpoch() * 1000000);
    // Sizes a host must not trust: far beyond any disk, or less than the file holds.
    qint64 size = info.isDir() ? 0 : info.size();
    if (!info.isDir() && m_hostile == QLatin1String("huge"))
        size = qint64(1) << 50;
    else if (!info.isDir() && m_hostile == QLatin1String("grows"))
        size /= 2;
    // st_blocks counts blocks of 512 bytes, rounded up: 513 bytes make 2. It comes from the real
    // size, also when "huge" or "grows" has changed st_size.
    return reply(packet, OpData,
        pairs({{"st_size", QByteArray::number(size)},
            {"st_blocks", QByteArray::number((info.size() + 511) / 512)}, {"st_nlink", "1"},
            {"st_ifmt", info.isDir() ? "S_IFDIR" : "S_IFREG"}, {"st_mtime", nanos},
            {"st_birthtime", nanos}}));
}

// The data is the mode in the first 8 bytes, then the path. Only files that really lie in media/
// must be opened read-only; the lock file is accepted in any mode, because no file on disk stands
// behind it.
bool AfcService::open(quint64 packet, const QByteArray &data)
{
    const quint64 mode = word(data, 0);
    const QByteArray path = pathText(data.mid(8));
    Handle handle;
    if (path == kLockFile) {
        handle.lockFile = true;
    } else if (m_hostile == QLatin1String("names") && path.contains("escape-")) {
        handle.content = "owned";
    } else {
        if (mode != kOpenReadOnly)
            return status(packet, PermissionDenied);
        quint64 error = Success;
        const QString resolved = resolve(path, &error);
        if (error != Success)
            return status(packet, error);
        if (QFileInfo(resolved).isDir())
            return status(packet, ObjectIsDirectory);
        if (m_exportFails) {
            // Counted at the first open that needs it; -1 means not counted yet, as 0 is a valid
            // count.
            if (m_mediaFiles < 0) {
                m_mediaFiles = 0;
                QDirIterator files(
                    m_media, QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDirIterator::Subdirectories);
                for (; files.hasNext(); files.next())
                    ++m_mediaFiles;
            }
            // Whole-number division: of 5 files the first 2 opens pass and the third gets
            // UnknownError. Opens are counted, not different files, so opening one file twice uses
            // up two.
            if (m_opened >= m_mediaFiles / 2)
                return status(packet, UnknownError);
            ++m_opened;
        }
        // Shared because Handle is copied into the hash; the file closes when its last copy goes.
        handle.file = std::make_shared<QFile>(resolved);
        if (!handle.file->open(QIODevice::ReadOnly))
            return status(packet, PermissionDenied);
    }
    // Numbers are not reused within a connection, so a closed handle cannot come to mean another
    // file.
    const quint64 id = m_nextHandle++;
    m_handles.insert(id, handle);
    QByteArray answer(8, '\0');
    qToLittleEndian<quint64>(id, answer.data());
    return reply(packet, OpFileOpenResult, answer);
}

// The lock belongs to this service object in the registry, not to the handle. The handle only
// shows that the host opened the lock file first.
bool AfcService::lock(quint64 packet, quint64 handle, quint64 operation)
{
    const auto it = m_handles.find(handle);
    if (it == m_handles.end())
        return status(packet, InvalidArgument);
    if (!it->lockFile)
        return status(packet, Success); // media files are not shared with anyone
    if (operation == kLockRelease) {
        m_context.registry->unlockFile(m_udid, this);
        return status(packet, Success);
    }
    if (operation != kLockShared && operation != kLockExclusive)
        return status(packet, InvalidArgument);
    // Shared and exclusive requests are treated alike. A refusal is answered at once as
    // WouldBlock, and trying again is up to the host.
    return status(packet, m_context.registry->lockFile(m_udid, this) ? Success : WouldBlock);
}
