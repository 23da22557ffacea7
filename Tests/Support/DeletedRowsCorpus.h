#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class BackupFixture;

// Databases with deleted rows, made by SQLite itself from the real schemas:
// rows inserted, some updated, some deleted (secure_delete off, as on the
// phone), some inserted again after, in the page size, vacuum mode, journal
// mode and text encoding asked for. It records the truth: every deleted row
// by the marker its text carries, and whether its bytes are still whole in
// the files, lost only their first bytes to a freeblock header, or are gone.
class DeletedRowsCorpus
{
public:
    enum class Kind { Messages, Contacts, Calls, WhatsApp, Voicemail, Calendar };
    enum class Journal {
        Rollback,
        // Every change after the first rows only in the log.
        WalPending,
        // The log checkpointed into the file, then restarted by a later write.
        WalCheckpointed,
        // SQLite's own checkpoints (every 1,000 pages), as on a phone: the
        // log holds the latest changes over the frames of earlier ones.
        WalAutomatic,
    };
    enum class Survival { Whole, Overwritten, Gone };

    struct Options
    {
        Kind kind = Kind::Messages;
        int pageSize = 4096;
        bool incrementalVacuum = false;
        Journal journal = Journal::Rollback;
        QString encoding = QStringLiteral("UTF-8");
        int rows = 200;
        // One row in this many is deleted (and one in ten of the rest updated).
        int deleteEvery = 3;
        // Rows with texts longer than a page (in overflow pages).
        bool longTexts = false;
        // New rows inserted after the deletes, taking part of the freed space.
        int reinserted = 0;
        quint32 seed = 1;
        // Changes (edits, deletes) per transaction.
        int changesPerCommit = 1;
        // Whether each deleted row's bytes are looked for in the files (the
        // truth of survival); a cost run of many rows leaves it out.
        bool locateDeleted = true;
    };
    struct Row
    {
        QString marker;
        qint64 rowid = 0;
        Survival survival = Survival::Gone;
        // Where its cell (or what is left of it) lies in the main file, then the log; -1 when gone.
        qint64 offset = -1;
    };
    struct Database
    {
        QString domain;
        QString relativePath;
        QByteArray main;
        QByteArray wal;
        QList<Row> deleted;
        QStringList live;
    };

    // Builds the database in stagingFolder (which must exist).
    static Database build(const Options &options, const QString &stagingFolder);
    // Puts it into a backup under its real domain and path (with its log).
    static void addTo(BackupFixture &backup, const Database &database);
    // The marker a reported text carries ("kvrow-17"), or empty.
    static QString markerIn(const QString &text);
    static QString kindName(Kind kind);
};
