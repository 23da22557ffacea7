#pragma once

#include "../IOSBaseItem.h"
#include "../IOSDataType.h"
#include "BackupIndex.h"
#include "DeletedRows.h"

#include "Foundation/SqliteDatabase.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Checks of whole databases that run beside the reading of their rows. A
// step's reports of items wait for them (so damage they find is told first),
// and so does the end of the step.
class DatabaseChecks
{
public:
    DatabaseChecks() = default;
    ~DatabaseChecks() { wait(); }
    DatabaseChecks(const DatabaseChecks &) = delete;
    DatabaseChecks &operator=(const DatabaseChecks &) = delete;

    void add(std::thread check)
    {
        std::lock_guard lock(m_mutex);
        m_running.push_back(std::move(check));
    }
    void wait()
    {
        std::vector<std::thread> running;
        {
            std::lock_guard lock(m_mutex);
            running.swap(m_running);
        }
        for (std::thread &check : running)
            check.join();
    }

private:
    std::mutex m_mutex;
    std::vector<std::thread> m_running;
};

// What a reader of one kind of data gets: the backup's files, a working
// folder for database copies, the switches of the scan and the report hooks.
struct ParseContext
{
    const BackupIndex *backup = nullptr;
    QString workFolder;
    bool parseDeleted = true;
    IOSDataType selected = IOSDataTypeAll;
    std::function<bool()> isStopped;
    // Reports a problem of one data type (error code of IOSDataParser; a
    // count of the items concerned, if any, in bits 40 and up).
    std::function<void(IOSDataType, quint64)> reportError;
    // Share of the current step done, 0..1.
    std::function<void(float)> reportProgress;
    // Hands over a type's whole list so far.
    std::function<void(IOSDataType, const IOSItemList &)> reportItems;
    // The step's database checks still running; none: databases are checked
    // before their rows are read.
    std::shared_ptr<DatabaseChecks> checks;

    bool wants(IOSDataType type) const { return (selected & type) != 0; }
    // Whether an item of this deleted state goes into the results.
    bool keep(qint64 deletedState) const { return deletedState == 0 || parseDeleted; }
    bool stopped() const { return isStopped && isStopped(); }
    void error(IOSDataType type, quint64 code, quint32 count = 0) const
    {
        if (reportError)
            reportError(type, (quint64(count) << 40) | quint32(code));
    }
    void progress(float share) const
    {
        if (reportProgress)
            reportProgress(share);
    }
    void items(IOSDataType type, const IOSItemList &list) const
    {
        if (checks)
            checks->wait();
        if (reportItems && wants(type))
            reportItems(type, list);
    }
};

// Steps through the rows of a reader's main query: every 2048 rows it
// honours a stop and reports progress (up to 90 % of the step, of total rows).
// False when the scan was stopped.
template <typename Row>
bool forEachRow(const ParseContext &context, SqliteQuery &query, qint64 total, Row &&row)
{
    qint64 done = 0;
    while (query.step()) {
        if ((++done & 2047) == 0) {
            if (context.stopped())
                return false;
            context.progress(0.9f * float(qMin(done, total)) / float(qMax<qint64>(1, total)));
        }
        row(query);
    }
    return true;
}

// A second read-only connection to the database db reads, opened as db was
// (with its log through the read-only layer, immutable in place, or its
// copy), so nothing is written beside the backup's files.
bool openBeside(SqliteDatabase &second, const SqliteDatabase &db, bool inPlace, QString *error);

// Opens a database of the backup through a copy. On failure reports the
// error for type (missing or unreadable) and answers false.
bool openBackupDatabase(const ParseContext &context, SqliteDatabase &db, const QString &domain,
    const QString &relativePath, IOSDataType type);
// The same, and with deleted records on, the rows of plan's tables found in
// the database's free space, log and journal are set beside its live rows
// (see DeletedRows); recovered tells them apart.
bool openBackupDatabase(const ParseContext &context, SqliteDatabase &db, const QString &domain,
    const QString &relativePath, IOSDataType type, DeletedRows *recovered, const DeletedRows::Plan &plan);

// The readers, one per kind of data. Each reports its types through the
// context's items hook (every selected type once, possibly with an empty list).
namespace Readers {
void contacts(const ParseContext &context);
void messages(const ParseContext &context);
void calls(const ParseContext &context);
void photos(const ParseContext &context);
void voiceMemos(const ParseContext &context);
void voiceMails(const ParseContext &context);
void notes(const ParseContext &context);
void whatsApp(const ParseContext &context);
void calendar(const ParseContext &context);
void reminders(const ParseContext &context);
void safari(const ParseContext &context);
void appFiles(const ParseContext &context);
void viber(const ParseContext &context);
void kikAndLine(const ParseContext &context);
void weChat(const ParseContext &context);
} // namespace Readers
