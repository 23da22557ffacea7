/*
 * Serves the device while it backs up into, or restores from, one folder: the device leads and
 * this side carries out its requests. greet() settles the protocol and belongs before a run.
 * serve() then sends the opening request and loops, handle() picks a method by message name, and
 * the returned Step says whether to go on. Paths named by the device pass through mapped(), which
 * keeps them in the folder. The methods leave their findings in shared fields (budget, file count,
 * disk, link and device errors), from which the run methods form the result.
 */
#include "BackupSession.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/DiskSpace.h"
#include "Foundation/PropertyList.h"
#include "Foundation/SafeFile.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Codes that lead each block of a file in the upload and download streams.
constexpr char kCodeSuccess = 0x00;
// Used in sendFiles() ahead of the reason a file cannot be handed back. In an upload it counts as
// an unknown code.
constexpr char kCodeErrorLocal = 0x06;
// Accepted in uploads only, where the device reports a file that it could not send.
constexpr char kCodeErrorRemote = 0x0b;
// A block's length counts this byte too: 1001 means the code and 1000 bytes of content.
constexpr char kCodeFileData = 0x0c;

// Holds in both directions: a longer name ends an upload, while sendFiles() passes over it.
constexpr quint32 kMaxNameBytes = 4096;
constexpr quint32 kMaxNoteBytes = 64 * 1024; // an error text after a file
constexpr qint64 kMaxClaimedBytes = qint64(1) << 50; // no device holds a petabyte
constexpr int kMaxPathParts = 64;
constexpr qint64 kMaxListing = 100000;
constexpr qint64 kMaxMessages = 10000000;
// The size of one read or write. The disk budget is also tested per chunk, so a large block is not
// refused until the room really runs out.
constexpr qint64 kChunk = 256 * 1024;
// What a file takes on disk at least: a stream of empty files uses up the room too.
constexpr qint64 kFileCost = 4096;
// Messages in a row that bring no file: a device that only repeats itself.
constexpr int kMaxIdleMessages = 10000;

// Converts nothing: a number or a list where a path belongs becomes empty, which mapped() then
// refuses.
QString text(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Messages that change the backup folder.
bool isWrite(const QString &name)
{
    // Must name every message that handle() passes to a method that writes. One added there but
    // not here would be carried out during a restore.
    static const QStringList writes {QStringLiteral("DLMessageUploadFiles"),
        QStringLiteral("DLMessageCreateDirectory"), QStringLiteral("DLMessageMoveFiles"),
        QStringLiteral("DLMessageMoveItems"), QStringLiteral("DLMessageRemoveFiles"),
        QStringLiteral("DLMessageRemoveItems"), QStringLiteral("DLMessageCopyItem")};
    return writes.contains(name);
}

bool isHashedFileName(const QString &local)
{
    // Matches content files such as "/ab/" followed by 40 hex digits, but not Manifest.db or
    // Status.plist, so the reporter hears of contents only.
    static const QRegularExpression hashed(QStringLiteral("/[0-9a-f]{2}/[0-9a-f]{40}$"));
    return hashed.match(local).hasMatch();
}

// Creates the folders between root and path's parent, none of them a link.
bool makeParents(const QString &root, const QString &path)
{
    // The last part of path is left out: for root "/b" and path "/b/ab/f" this is "ab". A path
    // directly in root gives "." and needs no folder.
    const QString relative = QDir(root).relativeFilePath(QFileInfo(path).path());
    if (relative == QLatin1String("."))
        return true;
    QString current = root;
    for (const QString &part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        current += u'/' + part;
        const QByteArray native = QFile::encodeName(current);
        struct stat info
        {
        };
        // lstat() looks at the entry itself, so a link to a folder is no directory here and stops
        // the walk instead of leading out of root.
        if (::lstat(native.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return false;
            continue;
        }
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool removeNoFollow(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info
    {
    };
    // Nothing there counts as removed, so callers can clear a target without asking first whether
    // it exists.
    if (::lstat(native.constData(), &info) != 0)
        return errno == ENOENT;
    // A link to a folder is no directory for lstat(); it falls through to unlink(), which leaves
    // what it points to alone.
    if (S_ISDIR(info.st_mode))
        return QDir(path).removeRecursively();
    return ::unlink(native.constData()) == 0;
}

bool copyTree(const QString &source, const QString &target)
{
    // Links are tested first because isFile() and isDir() follow them. One link anywhere in the
    // tree fails the whole copy.
    const QFileInfo info(source);
    if (info.isSymLink())
        return false;
    if (info.isFile()) {
        QString error;
        return SafeFile::copy(source, target, &error);
    }
    // Turns away whatever is neither file nor folder, a missing source included.
    if (!info.isDir() || !QDir().mkpath(target))
        return false;
    // Without the Hidden and System flags, dot files and special entries would be passed over and
    // the copy would seem whole.
    QDirIterator it(source, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QString entry = it.next();
        if (!copyTree(entry, target + u'/' + it.fileName()))
            return false;
    }
    return true;
}

} // namespace

BackupSession::BackupSession(DeviceLinkChannel &channel, const Setup &setup)
    : m_channel(channel)
    , m_setup(setup)
{ }

// Works on the text alone and returns an empty string for a refusal. Links on the disk are the
// business of pathHasNoLinks(), so mapped() needs both.
QString BackupSession::localPath(const QString &devicePath, const QString &udid, const QString &folder)
{
    if (devicePath.isEmpty() || devicePath.size() > 1024 || devicePath.startsWith(u'/')
        || devicePath.contains(QChar(0)) || devicePath.contains(u'\\') || udid.isEmpty())
        return QString();
    const QStringList parts = devicePath.split(u'/');
    // The first part must be the backup's own device id and is then replaced by the folder. With
    // id "U", "U/ab/f" becomes folder + "/ab/f", and "U" alone becomes the folder itself.
    if (parts.size() > kMaxPathParts || parts.first() != udid)
        return QString();
    for (const QString &part : parts) {
        // Empty parts come from doubled or trailing slashes; "U/ab/" is refused for its last one.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return QString();
    }
    QString local = folder;
    for (int i = 1; i < parts.size(); ++i)
        local += u'/' + parts.at(i);
    return local;
}

bool BackupSession::pathHasNoLinks(const QString &local) const
{
    const QString relative = QDir(m_setup.folder).relativeFilePath(local);
    // Starts below the backup folder, so that folder may itself be reached through a link; only
    // what lies inside it is tested.
    QString current = m_setup.folder;
    if (relative == QLatin1String("."))
        return true;
    for (const QString &part : relative.split(u'/', Qt::SkipEmptyParts)) {
        current += u'/' + part;
        struct stat info
        {
        };
        if (::lstat(QFile::encodeName(current).constData(), &info) != 0)
            return true; // what is not there yet holds no link
        if (S_ISLNK(info.st_mode))
            return false;
    }
    return true;
}

// The gate for paths from the device; an empty result means refused. The folder itself passes only
// with allowFolder, as otherwise a device naming just its id could have the whole backup moved or
// removed.
QString BackupSession::mapped(const QVariant &path, bool allowFolder)
{
    const QString local = localPath(text(path), m_setup.udid, m_setup.folder);
    if (local.isEmpty() || !pathHasNoLinks(local) || (!allowFolder && local == m_setup.folder))
        return QString();
    return local;
}

void BackupSession::markIncomplete(const QString &folder)
{
    // Without its manifests the folder fails looksComplete(), even if writing the new status below
    // does not succeed.
    for (const char *name : {"Manifest.plist", "Manifest.db", "Manifest.mbdb"})
        removeNoFollow(folder + u'/' + QLatin1String(name));
    QVariantMap status;
    status.insert(QStringLiteral("BackupState"), QStringLiteral("new"));
    status.insert(QStringLiteral("Date"), QDateTime::currentDateTimeUtc());
    status.insert(QStringLiteral("IsFullBackup"), true);
    // Any state but "finished" keeps looksComplete() false.
    status.insert(QStringLiteral("SnapshotState"), QStringLiteral("uploading"));
    status.insert(QStringLiteral("UUID"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    status.insert(QStringLiteral("Version"), QStringLiteral("3.3"));
    // Removed before it is written, so a link of that name is not followed to a file elsewhere.
    removeNoFollow(folder + QStringLiteral("/Status.plist"));
    PropertyList::writeFile(folder + QStringLiteral("/Status.plist"), status, PropertyList::Format::Binary);
}

bool BackupSession::looksComplete(const QString &folder)
{
    const QFileInfo db(folder + QStringLiteral("/Manifest.db"));
    const QFileInfo manifest(folder + QStringLiteral("/Manifest.plist"));
    // Links are refused by name because isFile() would accept one that points to a file.
    if (!db.isFile() || db.isSymLink() || !manifest.isFile() || manifest.isSymLink())
        return false;
    const QVariantMap status = PropertyList::readFile(folder + QStringLiteral("/Status.plist")).toMap();
    return status.value(QStringLiteral("SnapshotState")).toString() == QLatin1String("finished");
}

// Returns the error number for the operation's result: 33 and 105 both give 33, 23 stays 23, and
// anything else gives 0, meaning no particular cause.
int BackupSession::operationErrorForDeviceCode(qint64 code)
{
    // The device measures the room on both sides before it sends a file.
    switch (code) {
    case 33:
    case 105: // not enough room on the computer
        return 33;
    case 23: // not enough room on the device for its snapshot
        return 23;
    default:
        return 0;
    }
}

DeviceLinkStatus BackupSession::greet()
{
    // The version exchange has to come first, since the greeting is already a message of the
    // agreed protocol.
    DeviceLinkStatus status = m_channel.versionExchange(300, 0);
    if (status != DeviceLinkStatus::Ok)
        return status;
    QVariantMap hello;
    hello.insert(QStringLiteral("MessageName"), QStringLiteral("Hello"));
    hello.insert(QStringLiteral("SupportedProtocolVersions"), QVariantList {2.0, 2.1});
    status = m_channel.sendProcessMessage(hello);
    if (status != DeviceLinkStatus::Ok)
        return status;
    QVariant reply;
    status = m_channel.receiveMessage(&reply, m_channel.limits().idleMs);
    if (status != DeviceLinkStatus::Ok)
        return status;
    // A message is a list with its name first and its body second. A reply without a body gives an
    // empty map here and fails the name test below.
    const QVariantMap body = reply.toList().value(1).toMap();
    if (DeviceLinkChannel::messageName(reply) != QLatin1String("DLMessageProcessMessage")
        || body.value(QStringLiteral("MessageName")).toString() != QLatin1String("Response")
        || body.value(QStringLiteral("ErrorCode")).toLongLong() != 0) {
        m_error = QStringLiteral("the device refused the backup protocol's greeting");
        return DeviceLinkStatus::Malformed;
    }
    return DeviceLinkStatus::Ok;
}

DeviceOperationResult BackupSession::failure(int result, int error)
{
    // Every failed backup leaves through here, so a half-written folder is not taken for a good
    // one. runRestore() must not use it, as it would strip the manifests from the user's backup.
    markIncomplete(m_setup.folder);
    return {result, error, m_setup.folder};
}

BackupSession::Step BackupSession::linkFailure(DeviceLinkStatus status)
{
    // Keeps the channel's own status, because the run methods report Stopped differently from a
    // failure.
    m_linkStatus = status;
    m_error = m_channel.lastError();
    return Step::Failed;
}

BackupSession::Step BackupSession::refuse(const QString &why)
{
    // Set so that the run methods take a refusal for a failure and not for a stop by the user.
    m_linkStatus = DeviceLinkStatus::Malformed;
    m_error = why;
    return Step::Failed;
}

// A non-zero code does not end the session: the device learns that one request failed and the loop
// goes on. Only a failed send does. A status without a payload carries an empty map.
BackupSession::Step BackupSession::statusOrFail(qint64 code, const QString &text, const QVariant &payload)
{
    const DeviceLinkStatus status
        = m_channel.sendStatus(code, text, payload.isValid() ? payload : QVariant(QVariantMap()));
    return status == DeviceLinkStatus::Ok ? Step::Continue : linkFailure(status);
}

void BackupSession::reportProgress(const QVariantList &message, int index)
{
    const QVariant value = message.value(index);
    // Only these two number types count as progress; a missing element or text is ignored.
    if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::LongLong)
        return;
    const double percent = value.toDouble();
    // Written as a negated range so that a NaN, which fails every comparison, is dropped too.
    if (!(percent >= 0 && percent <= 100))
        return;
    const int whole = int(percent);
    // 42.2 and 42.9 both give 42 and are reported once. 100 is held back for the run methods,
    // which send it only after success.
    if (whole != m_lastPercent && whole < 100 && m_setup.reporter) {
        m_lastPercent = whole;
        m_setup.reporter->progress(float(whole));
    }
}

DeviceOperationResult BackupSession::runBackup()
{
    double freeBytes = 0;
    QString error;
    // Free space that cannot be measured counts as none, so the run ends as a full disk before
    // anything is asked of the device.
    if (!DiskSpace::volumeFreeBytes(m_setup.folder, &freeBytes, &error))
        freeBytes = 0;
    // With 50 GB free and 5 GB in reserve, the session may write 45 GB. The figure is only counted
    // down from here and not measured again.
    m_budget = qint64(freeBytes) - m_setup.reserveBytes;
    if (m_budget <= 0) {
        m_error = QStringLiteral("the computer's disk is full");
        return failure(1, 33);
    }

    QVariantMap options;
    options.insert(QStringLiteral("ForceFullBackup"), true);
    QVariantMap request;
    request.insert(QStringLiteral("MessageName"), QStringLiteral("Backup"));
    request.insert(QStringLiteral("TargetIdentifier"), m_setup.udid);
    request.insert(QStringLiteral("SourceIdentifier"), m_setup.udid);
    request.insert(QStringLiteral("Options"), options);
    const Step step = serve(request);

    // The device ending without an error is not enough; the folder must also hold a finished
    // backup.
    if (step == Step::Finished && m_deviceError == 0 && looksComplete(m_setup.folder)) {
        if (m_setup.reporter)
            m_setup.reporter->progress(100);
        return {0, 0, m_setup.folder};
    }
    // Leaves a text from processMessage() in place, as it holds the device's own description.
    if (step == Step::Finished && m_error.isEmpty())
        m_error = m_deviceError == 0
            ? QStringLiteral("the device ended without a complete backup")
            : QStringLiteral("the device ended the backup with error %1").arg(m_deviceError);
    // The order decides what is reported: a stop by the user comes first, then this computer's
    // disk, then the device's code. A full disk ends the loop through refuse(), so only
    // m_diskError still tells it apart.
    if (m_linkStatus == DeviceLinkStatus::Stopped)
        return failure(2, 0);
    if (m_diskError != 0)
        return failure(1, m_diskError);
    // processMessage() stores -1 for a missing code, so only positive codes are looked up.
    return failure(1, m_deviceError > 0 ? operationErrorForDeviceCode(m_deviceError) : 0);
}

DeviceOperationResult BackupSession::runRestore(const QString &targetUdid, const QVariantMap &options)
{
    // The device only reads the backup: whatever it asks to change in the
    // folder is refused, so a restore never alters the user's backup.
    m_readOnly = true;
    // A question about free space is therefore answered with 0 during a restore.
    m_budget = 0;
    QVariantMap request;
    request.insert(QStringLiteral("MessageName"), QStringLiteral("Restore"));
    // The target is the device being restored and the source is the one that made the backup, so
    // the two ids may differ.
    request.insert(QStringLiteral("TargetIdentifier"), targetUdid);
    request.insert(QStringLiteral("SourceIdentifier"), m_setup.udid);
    request.insert(QStringLiteral("Options"), options);
    const Step step = serve(request);
    if (step == Step::Finished && m_deviceError == 0) {
        if (m_setup.reporter)
            m_setup.reporter->progress(100);
        return {0, 0, m_setup.folder};
    }
    if (step == Step::Finished && m_error.isEmpty())
        m_error = QStringLiteral("the device ended the restore without its result");
    // These results are built directly, without failure(), so that the backup stays as it was.
    if (m_linkStatus == DeviceLinkStatus::Stopped)
        return {2, 0, m_setup.folder};
    return {1, m_deviceError > 0 ? operationErrorForDeviceCode(m_deviceError) : 0, m_setup.folder};
}

BackupSession::Step BackupSession::serve(const QVariantMap &request)
{
    DeviceLinkStatus status = m_channel.sendProcessMessage(request);
    if (status != DeviceLinkStatus::Ok)
        return linkFailure(status);
    Step step = Step::Continue;
    // Ends when a method returns Finished or Failed. The count caps the loop even for a device
    // that goes on moving files.
    for (qint64 count = 0; step == Step::Continue; ++count) {
        if (count >= kMaxMessages)
            return refuse(QStringLiteral("the device sent more messages than any backup needs"));
        QVariant message;
        status = m_channel.receiveMessage(&message);
        if (status != DeviceLinkStatus::Ok)
            return linkFailure(status);
        // handle() takes the first element without a test, so a message without a name must stop
        // here.
        if (DeviceLinkChannel::messageName(message).isEmpty())
            return refuse(QStringLiteral("the device sent something that is no device-link message"));
        const qint64 filesBefore = m_files;
        // Counted before the message is handled and cleared after it if a file moved either way.
        // The 10001st message in a row without one ends the session.
        if (++m_idleMessages > kMaxIdleMessages)
            return refuse(QStringLiteral("the device repeats itself without moving files"));
        step = handle(message.toList());
        if (m_files != filesBefore)
            m_idleMessages = 0;
    }
    return step;
}

BackupSession::Step BackupSession::handle(const QVariantList &message)
{
    const QString name = message.first().toString();
    // Tested before any method is chosen, so a restore cannot reach the code that writes.
    if (m_readOnly && isWrite(name))
        return refuse(
            QStringLiteral("the device asked to change the backup during a restore (%1)").arg(name));
    if (name == QLatin1String("DLMessageUploadFiles"))
        return receiveFiles(message);
    if (name == QLatin1String("DLMessageDownloadFiles"))
        return sendFiles(message);
    if (name == QLatin1String("DLMessageGetFreeDiskSpace")) {
        // The device is told what this session will still accept, not the raw free space, so its
        // own check agrees with the limit in receiveOneFile().
        const qint64 freeBytes = qMax<qint64>(0, m_budget);
        return statusOrFail(0, QString(), QVariant::fromValue(freeBytes));
    }
    if (name == QLatin1String("DLContentsOfDirectory"))
        return listDirectory(message);
    if (name == QLatin1String("DLMessageCreateDirectory"))
        return createDirectory(message);
    if (name == QLatin1String("DLMessageMoveFiles") || name == QLatin1String("DLMessageMoveItems"))
        return moveItems(message);
    if (name == QLatin1String("DLMessageRemoveFiles") || name == QLatin1String("DLMessageRemoveItems"))
        return removeItems(message);
    if (name == QLatin1String("DLMessageCopyItem"))
        return copyItem(message);
    if (name == QLatin1String("DLMessageProcessMessage"))
        return processMessage(message);
    if (name == QLatin1String("DLMessageDisconnect"))
        return Step::Finished;
    // Anything newer is answered as not done, so the device goes on.
    return statusOrFail(-1, QStringLiteral("Operation not supported"));
}

BackupSession::Step BackupSession::processMessage(const QVariantList &message)
{
    const QVariantMap body = message.value(1).toMap();
    const QVariant code = body.value(QStringLiteral("ErrorCode"));
    // An end without a code becomes -1, so it does not pass for success.
    m_deviceError = code.isValid() ? code.toLongLong() : -1;
    if (m_deviceError != 0) {
        m_error = QStringLiteral("the device ended with error %1: %2")
                      .arg(m_deviceError)
                      .arg(body.value(QStringLiteral("ErrorDescription")).toString().left(200));
    }
    return Step::Finished;
}

BackupSession::Step BackupSession::receiveFiles(const QVariantList &message)
{
    reportProgress(message, 2);
    const QVariant claimed = message.value(3);
    if (claimed.isValid() && claimed.toULongLong() > quint64(kMaxClaimedBytes))
        return refuse(QStringLiteral("the device announced %1 bytes, more than any device holds")
                          .arg(claimed.toULongLong()));
    // The stream repeats two length-prefixed names and the file's blocks until a length of zero.
    // The first name is the device's own and serves the reporter and the log; the second is the
    // place in the backup.
    while (true) {
        QByteArray names[2];
        for (QByteArray &name : names) {
            quint32 length = 0;
            const DeviceLinkStatus status = m_channel.receiveUInt32(&length);
            if (status != DeviceLinkStatus::Ok)
                return linkFailure(status);
            if (length == 0) {
                // Zero ends the stream only where a first name would start; after a first name,
                // the second is missing.
                if (&name != &names[0])
                    return refuse(QStringLiteral("a file without a name"));
                return statusOrFail(0, QString()); // the last file has come
            }
            // Tested before the buffer grows to a length that the device chose.
            if (length > kMaxNameBytes)
                return refuse(QStringLiteral("a file name of %1 bytes").arg(length));
            name.resize(length);
            const DeviceLinkStatus read = m_channel.receiveExact(name.data(), length);
            if (read != DeviceLinkStatus::Ok)
                return linkFailure(read);
        }
        const QString deviceName = QString::fromUtf8(names[0]);
        const QString local = mapped(QString::fromUtf8(names[1]));
        if (local.isEmpty())
            return refuse(QStringLiteral("the device asked to write outside the backup folder: %1")
                              .arg(QString::fromUtf8(names[1]).left(200)));
        // Stays non-zero unless receiveOneFile() has already read the zero that ends the stream.
        // Reading another length after that would wait for bytes that never come.
        quint32 next = 1;
        const Step step = receiveOneFile(deviceName, local, &next);
        if (step != Step::Continue)
            return step;
        if (next == 0) // the stream ended right after the file's data
            return statusOrFail(0, QString());
    }
}

// Reads one file's blocks and writes them to local, which must come from mapped(). *nextLength
// must be non-zero on entry and is set to 0 only when the stream ended too. Each refusal ends the
// session, as the place in the stream is lost.
BackupSession::Step BackupSession::receiveOneFile(
    const QString &deviceName, const QString &local, quint32 *nextLength)
{
    quint32 length = 0;
    char code = 0;
    DeviceLinkStatus status = m_channel.receiveUInt32(&length);
    if (status == DeviceLinkStatus::Ok && length == 0)
        return refuse(QStringLiteral("a file block without a code"));
    if (status == DeviceLinkStatus::Ok)
        status = m_channel.receiveExact(&code, 1);
    if (status != DeviceLinkStatus::Ok)
        return linkFailure(status);

    if (m_budget < kFileCost) {
        m_diskError = 33;
        return refuse(QStringLiteral("the computer's disk is full"));
    }
    // Charged even for an empty file: 10,000 of them use up about 41 MB of the budget.
    m_budget -= kFileCost;
    if (m_setup.reporter && isHashedFileName(local))
        m_setup.reporter->fileStarting(deviceName, local);
    // Clears whatever stands at the target, so an old file, folder or link does not get in the way
    // of the new file.
    if (!makeParents(m_setup.folder, local) || !removeNoFollow(local))
        return refuse(QStringLiteral("could not prepare %1").arg(local));
    // O_NOFOLLOW makes the open fail on a link in the last place, and 0600 leaves the file to its
    // owner alone.
    const int fd = ::open(
        QFile::encodeName(local).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_diskError = errno == ENOSPC ? 33 : 0;
        return refuse(QStringLiteral("could not write %1").arg(local));
    }
    // Closes the descriptor on each of the many returns below.
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer {fd};

    QByteArray buffer(kChunk, Qt::Uninitialized);
    bool hadData = false;
    while (code == kCodeFileData) {
        // A block of length 600001 holds 600000 bytes and is taken in pieces of 262144, 262144 and
        // 75712. A length of 1 is a block without content and is valid.
        qint64 remaining = qint64(length) - 1;
        while (remaining > 0) {
            const qint64 piece = qMin(remaining, kChunk);
            // Tested before the piece is read, so the budget never drops below zero.
            if (piece > m_budget) {
                m_diskError = 33;
                return refuse(QStringLiteral("the computer's disk is full"));
            }
            status = m_channel.receiveExact(buffer.data(), piece);
            if (status != DeviceLinkStatus::Ok)
                return linkFailure(status);
            int writeError = 0;
            if (!SafeFile::writeAll(fd, buffer.constData(), size_t(piece), &writeError)) {
                // A used-up quota is reported as a full disk, as there is no room for this user
                // either way.
                m_diskError = writeError == ENOSPC || writeError == EDQUOT ? 33 : 0;
                return refuse(QStringLiteral("could not write %1").arg(local));
            }
            m_budget -= piece;
            remaining -= piece;
        }
        hadData = true;
        status = m_channel.receiveUInt32(&length);
        if (status != DeviceLinkStatus::Ok)
            return linkFailure(status);
        // A zero right after data ends the file and the whole stream at once, without a closing
        // code.
        if (length == 0) {
            *nextLength = 0;
            break;
        }
        status = m_channel.receiveExact(&code, 1);
        if (status != DeviceLinkStatus::Ok)
            return linkFailure(status);
    }
    // The loop ended on another code, whose block is still to be read. The length is at least 1
    // here, since zero was dealt with above, so taking off the code byte cannot wrap.
    if (*nextLength != 0) {
        if (code != kCodeSuccess && code != kCodeErrorRemote)
            return refuse(QStringLiteral("an unknown file block code %1").arg(int(code)));
        const quint32 noteLength = length - 1;
        if (noteLength > kMaxNoteBytes)
            return refuse(QStringLiteral("a file note of %1 bytes").arg(noteLength));
        // The note is read after a success too; left in the stream, its bytes would be taken for
        // the next name's length.
        QByteArray note(qsizetype(noteLength), Qt::Uninitialized);
        if (noteLength > 0
            && (status = m_channel.receiveExact(note.data(), noteLength)) != DeviceLinkStatus::Ok)
            return linkFailure(status);
        if (code == kCodeErrorRemote && !hadData) {
            // The device could not read this file; it goes on with the next.
            VXLog::shared()->writeData(QStringLiteral("[warning] the device could not send %1: %2")
                                           .arg(deviceName.left(200), QString::fromUtf8(note.left(200))));
            // Removes the empty file created above. It is not counted in m_files, so a device that
            // sends nothing but such errors still runs into the idle limit.
            removeNoFollow(local);
            return Step::Continue;
        }
    }
    ++m_files;
    if (m_setup.reporter && isHashedFileName(local))
        m_setup.reporter->fileCompleted(deviceName, local);
    return Step::Continue;
}

BackupSession::Step BackupSession::sendFiles(const QVariantList &message)
{
    reportProgress(message, 3);
    const QVariantList files = message.value(1).toList();
    QVariantMap errors;
    QByteArray buffer(kChunk, Qt::Uninitialized);
    // Each file goes out as its length-prefixed name, its blocks and a closing code. A file that
    // cannot be opened gets an error block instead, and the rest still follow.
    for (const QVariant &entry : files) {
        const QByteArray name = text(entry).toUtf8();
        if (name.isEmpty() || name.size() > int(kMaxNameBytes))
            continue;
        QByteArray frame(4, Qt::Uninitialized);
        qToBigEndian<quint32>(quint32(name.size()), frame.data());
        frame += name;
        // Only files of the backup folder are handed back; anything else reads as missing.
        const QString local = mapped(entry);
        qint64 size = 0;
        QString error;
        // A path refused by mapped() is answered just like a missing file and does not end the
        // session, unlike in the methods that write.
        const int fd = local.isEmpty() ? -1 : SafeFile::openRegular(local, &size, &error);
        if (fd < 0) {
            const QByteArray why = "No such file or directory";
            QByteArray block(4, Qt::Uninitialized);
            // The length counts the code byte: the 25 characters of the text give 26.
            qToBigEndian<quint32>(quint32(why.size() + 1), block.data());
            frame += block + kCodeErrorLocal + why;
            QVariantMap detail;
            detail.insert(QStringLiteral("DLFileErrorString"), QString::fromLatin1(why));
            detail.insert(QStringLiteral("DLFileErrorCode"), QVariant::fromValue<qint64>(-6));
            errors.insert(text(entry), detail);
            if (m_channel.sendRaw(frame) != DeviceLinkStatus::Ok)
                return linkFailure(DeviceLinkStatus::Closed);
            continue;
        }
        struct Closer
        {
            int fd;
            ~Closer() { ::close(fd); }
        } closer {fd};
        if (m_channel.sendRaw(frame) != DeviceLinkStatus::Ok)
            return linkFailure(DeviceLinkStatus::Closed);
        while (true) {
            const ssize_t n = ::read(fd, buffer.data(), size_t(kChunk));
            // A read broken off by a signal has moved no data and is simply tried again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            // Four bytes of big-endian length and the code: a full chunk of 262144 bytes is
            // announced as 262145.
            QByteArray block(5, Qt::Uninitialized);
            qToBigEndian<quint32>(quint32(n + 1), block.data());
            block[4] = kCodeFileData;
            if (m_channel.sendRaw(block + QByteArray::fromRawData(buffer.constData(), n))
                != DeviceLinkStatus::Ok)
                return linkFailure(DeviceLinkStatus::Closed);
        }
        QByteArray done(5, Qt::Uninitialized);
        qToBigEndian<quint32>(1, done.data());
        done[4] = kCodeSuccess;
        if (m_channel.sendRaw(done) != DeviceLinkStatus::Ok)
            return linkFailure(DeviceLinkStatus::Closed);
        ++m_files;
    }
    // A name length of zero ends the stream. It must come before the status, or the device would
    // take the status for another name.
    if (m_channel.sendRaw(QByteArray(4, '\0')) != DeviceLinkStatus::Ok)
        return linkFailure(DeviceLinkStatus::Closed);
    if (errors.isEmpty())
        return statusOrFail(0, QString());
    // One missing file is enough for this answer; the map names each failed path with its reason.
    return statusOrFail(-13, QStringLiteral("Multi status"), errors);
}

BackupSession::Step BackupSession::moveItems(const QVariantList &message)
{
    reportProgress(message, 3);
    const QVariantMap moves = message.value(1).toMap();
    for (auto it = moves.begin(); it != moves.end(); ++it) {
        const QString from = mapped(it.key());
        const QString to = mapped(it.value());
        // A path outside the folder ends the session, while a move that fails on the disk is only
        // answered with its error and skips the remaining moves.
        if (from.isEmpty() || to.isEmpty())
            return refuse(QStringLiteral("the device asked to move outside the backup folder: %1 -> %2")
                              .arg(it.key().left(200), text(it.value()).left(200)));
        // The target is cleared first because rename() does not replace a folder that has content.
        if (!makeParents(m_setup.folder, to) || !removeNoFollow(to)
            || ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            return statusOrFail(-errno, QString::fromLocal8Bit(strerror(errno)));
    }
    return statusOrFail(0, QString());
}

BackupSession::Step BackupSession::removeItems(const QVariantList &message)
{
    reportProgress(message, 3);
    const QVariantList removes = message.value(1).toList();
    qint64 code = 0;
    for (const QVariant &entry : removes) {
        const QString local = mapped(entry);
        if (local.isEmpty())
            return refuse(QStringLiteral("the device asked to remove outside the backup folder: %1")
                              .arg(text(entry).left(200)));
        // A failure is remembered and the remaining items are still removed. An item that is
        // already gone counts as removed.
        if (!removeNoFollow(local))
            code = -1;
    }
    return statusOrFail(code, code == 0 ? QString() : QStringLiteral("could not remove every item"));
}

BackupSession::Step BackupSession::copyItem(const QVariantList &message)
{
    const QString from = mapped(message.value(1));
    const QString to = mapped(message.value(2));
    if (from.isEmpty() || to.isEmpty())
        return refuse(QStringLiteral("the device asked to copy outside the backup folder"));
    // A source that does not exist is answered as success and the target stays untouched.
    if (QFileInfo::exists(from)) {
        if (!makeParents(m_setup.folder, to) || !removeNoFollow(to) || !copyTree(from, to))
            return statusOrFail(-1, QStringLiteral("could not copy"));
    }
    return statusOrFail(0, QString());
}

BackupSession::Step BackupSession::listDirectory(const QVariantList &message)
{
    const QString local = mapped(message.value(1), true);
    QVariantMap listing;
    // A refused path gives an empty listing and a success status. A folder that does not exist yet
    // gives the same, so the device can look before it creates one.
    if (!local.isEmpty()) {
        QDirIterator it(local, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        // Entries past 100000 are left out, which bounds the size of the reply.
        for (qint64 n = 0; it.hasNext() && n < kMaxListing; ++n) {
            it.next();
            const QFileInfo info = it.fileInfo();
            QVariantMap entry;
            // Links are sorted out first because isDir() would follow them; they are listed as
            // unknown with size 0.
            entry.insert(QStringLiteral("DLFileType"),
                info.isSymLink()   ? QStringLiteral("DLFileTypeUnknown")
                    : info.isDir() ? QStringLiteral("DLFileTypeDirectory")
                                   : QStringLiteral("DLFileTypeRegular"));
            entry.insert(QStringLiteral("DLFileSize"),
                QVariant::fromValue<qint64>(info.isSymLink() ? 0 : info.size()));
            entry.insert(QStringLiteral("DLFileModificationDate"), info.lastModified().toUTC());
            listing.insert(it.fileName(), entry);
        }
    }
    return statusOrFail(0, QString(), listing);
}

BackupSession::Step BackupSession::createDirectory(const QVariantList &message)
{
    const QString local = mapped(message.value(1), true);
    if (local.isEmpty())
        return refuse(QStringLiteral("the device asked for a folder outside the backup folder: %1")
                          .arg(text(message.value(1)).left(200)));
    // makeParents() stops short of the last part, so a made-up child "x" has it create local
    // itself: "/b/ab/x" makes "/b/ab". A folder that is already there is a success.
    if (!makeParents(m_setup.folder, local + QStringLiteral("/x")))
        return statusOrFail(-1, QStringLiteral("could not create the folder"));
    return statusOrFail(0, QString());
}

int BackupSession::changePassword(bool add, const QString &password, int promptMs)
{
    QVariantMap request;
    request.insert(QStringLiteral("MessageName"), QStringLiteral("ChangePassword"));
    request.insert(QStringLiteral("TargetIdentifier"), m_setup.udid);
    // Only one password is sent: a new one alone sets it, an old one alone takes it away.
    request.insert(add ? QStringLiteral("NewPassword") : QStringLiteral("OldPassword"), password);
    DeviceLinkStatus status = m_channel.sendProcessMessage(request);
    for (int count = 0; status == DeviceLinkStatus::Ok && count < 1000; ++count) {
        QVariant message;
        // Each wait may last promptMs, which has to leave a person time to answer a prompt on the
        // device.
        status = m_channel.receiveMessage(&message, promptMs);
        if (status != DeviceLinkStatus::Ok)
            break;
        const QString name = DeviceLinkChannel::messageName(message);
        if (name == QLatin1String("DLMessageProcessMessage")) {
            // An answer without a code counts as -1, so it is not taken for success.
            const qint64 code
                = message.toList().value(1).toMap().value(QStringLiteral("ErrorCode"), -1).toLongLong();
            m_error = code == 0 ? QString() : QStringLiteral("the device answered error %1").arg(code);
            // The device's answers are the results' own numbers, made positive.
            switch (code) {
            case 0:
                return BackupPasswordDone;
            case -BackupPasswordPromptIgnored:
                return BackupPasswordPromptIgnored;
            case -BackupPasswordPromptTimedOut:
                return BackupPasswordPromptTimedOut;
            default:
                return BackupPasswordRefused;
            }
        }
        if (name == QLatin1String("DLMessageDisconnect"))
            break;
        // Other messages are declined and the wait goes on, up to 1000 messages in all.
        status = m_channel.sendStatus(-1, QStringLiteral("Operation not supported"), QVariantMap());
    }
    // Reached without an answer: the link failed, the device disconnected or the message limit ran
    // out. Only a timeout is told apart; the others count as no device.
    m_error = m_channel.lastError();
    return status == DeviceLinkStatus::TimedOut ? BackupPasswordPromptTimedOut : BackupPasswordNoDevice;
}
