/*
 * Forms the C boundary of the merge: RestoreSms checks the record, runs SmsMerge::merge and hands
 * its JSON back in malloc memory, which FreeRestoreData releases. The log folder set by
 * InitRestoreData is the state shared between calls and is guarded by a mutex; until it is set,
 * nothing is logged.
 */
#include "libmergebase.h"

#include "private/SmsMerge.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QString>

#include <cstdlib>
#include <cstring>

namespace {

QMutex &stateLock()
{
    static QMutex lock;
    return lock;
}

QString &logsFolder()
{
    static QString folder;
    return folder;
}

// One line in the library's own log; never message texts.
void writeLog(const QString &line)
{
    QMutexLocker locker(&stateLock());
    if (logsFolder().isEmpty())
        return;
    QFile file(QDir(logsFolder()).filePath(QStringLiteral("Mergebase.log")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write((QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + u' ' + line + u'\n').toUtf8());
}

// A null pointer becomes an empty string, which merge refuses for the paths it needs.
QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

} // namespace

extern "C" {

int32_t InitRestoreData(const char *logs, const char *resources)
{
    Q_UNUSED(resources); // the merge needs no resource of its own
    {
        // The block releases the lock before writeLog takes the same mutex, which is not
        // recursive; holding it would deadlock.
        QMutexLocker locker(&stateLock());
        logsFolder() = text(logs);
        if (!logsFolder().isEmpty())
            QDir().mkpath(logsFolder());
    }
    writeLog(QStringLiteral("InitRestoreData"));
    return 0;
}

int32_t RestoreSms(RestoreSmsData *data)
{
    if (!data)
        return MergebaseBadArguments;
    // Cleared before any check, so a failed call leaves nothing to free. A result from an earlier
    // call has to be freed first, as its pointer is lost here.
    data->result = nullptr;
    data->resultLength = 0;
    if (!data->content || data->contentLength <= 0
        || std::memchr(data->content, 0, size_t(data->contentLength)))
        return MergebaseBadArguments;
    const QByteArray content(data->content, data->contentLength);
    const SmsMerge::Outcome outcome = SmsMerge::merge(
        text(data->sourceBackup), text(data->restoreBackup), text(data->workFolder), content);
    writeLog(QStringLiteral("RestoreSms %1: %2").arg(outcome.code).arg(outcome.message));
    if (outcome.code != MergebaseOk)
        return outcome.code;
    // The extra byte is for the terminator, which resultLength leaves out: 40 bytes of JSON take
    // 41.
    char *result = static_cast<char *>(std::malloc(size_t(outcome.result.size()) + 1));
    if (!result)
        return MergebaseWorkFolderError;
    std::memcpy(result, outcome.result.constData(), size_t(outcome.result.size()));
    result[outcome.result.size()] = '\0';
    data->result = result;
    data->resultLength = int32_t(outcome.result.size());
    return MergebaseOk;
}

void FreeRestoreData(RestoreSmsData *data)
{
    if (!data)
        return;
    // free accepts null, and clearing the fields makes a second call harmless.
    std::free(data->result);
    data->result = nullptr;
    data->resultLength = 0;
}
}
