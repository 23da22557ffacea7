/*
 * Records a fatal signal in a marker file as the process dies and acts on it at the next start.
 * start() reads the marker left by the previous run, zips the log folder if the marker holds
 * anything, may submit the result, and only then empties the marker and installs the handlers. The
 * handler needs just an open descriptor and a preallocated stack, so it neither allocates nor
 * locks. submit() posts the delegate's attachments, or else the kept archive, and emits reportSent
 * when the request finishes.
 */
#include "CrashReporter.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/MainBundle.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include <zip.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QUrl>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kMarkerName = QStringLiteral("crash.marker");
const QString kArchiveName = QStringLiteral("Log.zip");
const QString kReportURLKey = QStringLiteral("CrashReportURL");

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// Set once by start(); read only by the handler.
volatile int g_markerFd = -1;
// Room for the handler to run when the stack itself overflowed.
alignas(16) char g_alternateStack[64 * 1024];

// Async-signal-safe: only write(), fsync(), sigaction() and raise().
void crashHandler(int signalNumber)
{
    const int fd = g_markerFd;
    if (fd >= 0) {
        char text[32] = "signal ";
        int length = 7;
        char digits[12];
        int count = 0;
        // Formatted by hand because the printf family is not async-signal-safe. Digits come out
        // lowest first and are copied back in reverse: 15 is stored as 5, 1 and written as "signal
        // 15" with a newline, 10 bytes.
        unsigned value = signalNumber > 0 ? unsigned(signalNumber) : 0u;
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value && count < int(sizeof digits));
        while (count > 0)
            text[length++] = digits[--count];
        text[length++] = '\n';
        ssize_t ignored = ::write(fd, text, size_t(length));
        (void)ignored;
        ::fsync(fd);
    }
    // The handler was installed with SA_RESETHAND: the default action is back,
    // and raising again ends the process the way the signal would have.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
    ::raise(signalNumber);
}

void installHandlers()
{
    // sigaltstack() registers the stack for the calling thread; SA_ONSTACK below makes the handler
    // use it.
    stack_t stack = {};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof g_alternateStack;
    ::sigaltstack(&stack, nullptr);

    for (int signalNumber : kSignals) {
        struct sigaction action = {};
        action.sa_handler = crashHandler;
        sigemptyset(&action.sa_mask);
        // SA_RESETHAND restores the default action on entry, so the same signal raised again
        // inside the handler ends the process instead of looping. SA_NODEFER leaves the signal
        // unblocked, so the handler's closing raise() acts at once.
        action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

tm_zip zipTime(const QDateTime &time)
{
    const QDateTime local = time.isValid() ? time.toLocalTime() : QDateTime::currentDateTime();
    tm_zip value {};
    value.tm_sec = uInt(local.time().second());
    value.tm_min = uInt(local.time().minute());
    value.tm_hour = uInt(local.time().hour());
    value.tm_mday = uInt(local.date().day());
    // Qt counts months from 1 and tm_zip from 0, so December goes in as 11. Years are raised to at
    // least 1980, where the zip format's DOS timestamps begin.
    value.tm_mon = uInt(local.date().month() - 1);
    value.tm_year = uInt(qMax(1980, local.date().year()));
    return value;
}

bool addFile(zipFile zip, const QString &path, const QString &name)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    zip_fileinfo info {};
    info.tmz_date = zipTime(QFileInfo(path).lastModified());
    const QByteArray entryName = name.toUtf8();
    // Bit 11: the entry name is UTF-8.
    if (zipOpenNewFileInZip4_64(zip, entryName.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
            Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
            0, 1 << 11, 1)
        != ZIP_OK)
        return false;
    bool ok = true;
    // Reading in 256 KiB pieces keeps memory use flat for large logs. An empty file skips the loop
    // and becomes an empty entry.
    while (ok && !file.atEnd()) {
        const QByteArray chunk = file.read(256 * 1024);
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
            ok = false;
        else if (!chunk.isEmpty())
            ok = zipWriteInFileInZip(zip, chunk.constData(), unsigned(chunk.size())) == ZIP_OK;
    }
    // The close comes first in the condition so that it runs even after a failed read or write; an
    // entry left open would get in the way of the next one.
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

} // namespace

CrashReporter *CrashReporter::shared()
{
    static CrashReporter *instance = [] {
        auto *reporter = new CrashReporter;
        // Replies are handled in the reporter's thread, so it is moved to the application's
        // thread, whichever thread asks first.
        if (QCoreApplication *app = QCoreApplication::instance(); app && reporter->thread() != app->thread())
            reporter->moveToThread(app->thread());
        return reporter;
    }();
    return instance;
}

QString CrashReporter::defaultCrashFolder()
{
    QString bundle = MainBundle::bundleIdentifier();
    if (bundle.isEmpty())
        bundle = QStringLiteral("Kovamir");
    return QDir(StandardPaths::applicationSupport()).filePath(bundle + QStringLiteral("/CrashReports"));
}

QString CrashReporter::markerPath() const
{
    return m_crashFolder.isEmpty() ? QString() : QDir(m_crashFolder).filePath(kMarkerName);
}

QString CrashReporter::archivePath() const
{
    return m_crashFolder.isEmpty() ? QString() : QDir(m_crashFolder).filePath(kArchiveName);
}

bool CrashReporter::start(const QString &logFolder, const QString &crashFolder)
{
    // A second call keeps the first call's folders and ignores its arguments. After a failed start
    // the flag is still false, so a retry runs in full.
    if (m_started)
        return true;
    m_logFolder = logFolder;
    m_crashFolder = QFileInfo(crashFolder.isEmpty() ? defaultCrashFolder() : crashFolder).absoluteFilePath();
    if (!QDir().mkpath(m_crashFolder)) {
        VXLog::shared()->writeData(QStringLiteral("[error] crash folder not made: %1").arg(m_crashFolder));
        return false;
    }

    const QFileInfo marker(markerPath());
    // Each run creates its marker empty and only the handler writes to it, so existence alone
    // proves nothing; content means a crash.
    m_lastRunCrashed = marker.exists() && marker.size() > 0;
    if (m_lastRunCrashed) {
        VXLog::shared()->writeData(QStringLiteral("[warning] the last run ended in a crash"));
        if (zipFolder(m_logFolder, archivePath())) {
            VXLog::shared()->writeData(QStringLiteral(">>> log archive kept: %1").arg(archivePath()));
            if (m_autoSubmit)
                submit();
        } else {
            VXLog::shared()->writeData(
                QStringLiteral("[error] log archive not written from %1").arg(m_logFolder));
        }
    }

    // A fresh, empty marker for this run, held open for the handlers.
    const QByteArray path = QFile::encodeName(markerPath());
    // O_TRUNC wipes the previous run's record, so this must stay after the check above. O_CLOEXEC
    // keeps the descriptor out of programs this process starts.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        VXLog::shared()->writeData(QStringLiteral("[error] crash marker not opened: %1").arg(markerPath()));
        return false;
    }
    // Set before the handlers go in, so that even the earliest signal finds the descriptor. It
    // stays open for them.
    g_markerFd = fd;
    installHandlers();
    m_started = true;
    return true;
}

bool CrashReporter::zipFolder(const QString &folder, const QString &zipPath)
{
    const QFileInfo root(folder);
    if (folder.isEmpty() || !root.isDir() || zipPath.isEmpty())
        return false;
    const QString target = QFileInfo(zipPath).absoluteFilePath();
    // Written under a temporary name first, so an archive that cannot be finished leaves the
    // earlier one in place.
    const QString partial = target + QStringLiteral(".part");
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(partial);

    zipFile zip = zipOpen64(QFile::encodeName(partial).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;

    const QDir base(root.absoluteFilePath());
    bool ok = true;
    QDirIterator it(
        base.absolutePath(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    // Collected and sorted before zipping, so the entry order does not depend on the file system.
    QStringList files;
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    for (const QString &path : std::as_const(files)) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        // The archive may be kept inside the folder being zipped; it must not swallow itself or
        // its predecessor.
        if (absolute == target || absolute == partial)
            continue;
        if (!addFile(zip, absolute, base.relativeFilePath(absolute))) {
            // A log that vanished or cannot be read is left out; the rest goes in.
            VXLog::shared()->writeData(QStringLiteral("[warning] not archived: %1").arg(absolute));
        }
    }
    // zipClose() writes the central directory, without which the entries cannot be found, so its
    // result decides success.
    ok = zipClose(zip, nullptr) == ZIP_OK;
    if (!ok) {
        QFile::remove(partial);
        return false;
    }
    // QFile::rename() does not overwrite an existing file, so the old archive has to go first.
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        return false;
    }
    return true;
}

void CrashReporter::submit()
{
    const QString address = UserDefaults::standard().stringForKey(kReportURLKey).trimmed();
    const QUrl url(address);
    if (address.isEmpty() || !url.isValid()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return; // nothing leaves the machine without an address the user set

    QList<CrashReportAttachment> attachments;
    if (CrashReporterDelegate *delegate = m_delegate.get())
        attachments = delegate->attachmentsForCrashReport();
    // With no delegate, or none of its attachments, the archive kept by start() is sent. If that
    // cannot be opened either, the method returns without emitting reportSent.
    if (attachments.isEmpty()) {
        QFile archive(archivePath());
        if (!archive.open(QIODevice::ReadOnly))
            return;
        attachments.append({kArchiveName, archive.readAll(), QStringLiteral("application/octet-stream")});
    }

    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const CrashReportAttachment &attachment : std::as_const(attachments)) {
        QHttpPart part;
        QString name = attachment.fileName;
        // A quote would end the quoted filename in the header early: a"b.zip is sent as ab.zip.
        name.remove(QLatin1Char('"'));
        part.setHeader(QNetworkRequest::ContentTypeHeader,
            attachment.contentType.isEmpty() ? QStringLiteral("application/octet-stream")
                                             : attachment.contentType);
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
            QStringLiteral("form-data; name=\"attachment\"; filename=\"%1\"").arg(name));
        part.setBody(attachment.data);
        multiPart->append(part);
    }

    auto *network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(60000);
    QNetworkReply *reply = network->post(request, multiPart);
    // The multipart body must live as long as the reply that reads from it, so the reply owns it
    // and both go together.
    multiPart->setParent(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply, network] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Without an HTTP response the status attribute reads as 0 and fails the range check; 204
        // passes, 404 does not.
        const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
        VXLog::shared()->writeData(ok
                ? QStringLiteral(">>> crash report sent")
                : QStringLiteral("[warning] crash report not sent: %1").arg(reply->errorString()));
        reply->deleteLater();
        network->deleteLater();
        Q_EMIT reportSent(ok);
    });
}
