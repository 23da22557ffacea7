/*
 * Turns the call history of a phone backup into two lists, one of ordinary calls and one of
 * FaceTime calls. Two database layouts are understood, each with its own reader, and both readers
 * build the same kind of item and sort it into the same two lists. The entry point at the end
 * looks for the newer layout first and turns to the older one only when the newer file is absent.
 * Problems go to the context as error codes, and both lists are handed over at the end even if
 * they are empty.
 */
#include "IOSCallHistoryItem.h"
#include "IOSDataParser.h"
#include "ParseContext.h"
#include "ParseUtil.h"

#include "Foundation/SqliteDatabase.h"

namespace {

// 1 incoming, 2 outgoing, 3 missed, 4 cancelled (an outgoing call nobody answered).
int callType(bool outgoing, bool answered)
{
    if (outgoing)
        return answered ? 2 : 4;
    return answered ? 1 : 3;
}

// The address column holds text, or the same text as a blob.
QString addressText(const SqliteQuery &q, int column)
{
    QString text = q.text(column);
    // Drops every NUL character, wherever it stands, so "555" stored with a trailing zero byte
    // equals plain "555".
    text.remove(QChar(0));
    return text;
}

// Whether a service provider names FaceTime ("com.apple.FaceTime"), in any
// case; read from the column's bytes, as one is asked per call.
bool namesFaceTime(QByteArrayView provider)
{
    static constexpr char kName[] = "facetime";
    // sizeof counts the closing NUL, so 9 - 1 gives the 8 letters to match.
    constexpr qsizetype length = sizeof(kName) - 1;
    // A provider shorter than 8 bytes never enters the loop. In "com.apple.FaceTime" (18 bytes)
    // the match is found at 10, the last start that still fits.
    for (qsizetype at = 0; at + length <= provider.size(); ++at) {
        qsizetype i = 0;
        // Setting bit 5 lowers an ASCII capital; no other byte becomes one of these letters.
        while (i < length && char(provider[at + i] | 0x20) == kName[i])
            ++i;
        if (i == length)
            return true;
    }
    return false;
}

// The shown texts (date, duration, type key) are made from these when read.
void fill(IOSCallHistoryItem &call, const QDateTime &date, double duration, int type)
{
    call.setDate(date);
    call.setDuration(duration);
    call.setType(type);
    call.showTextsOnRead();
}

// False means only that the table is missing, which the caller reports as an unknown schema. A
// stop or a failed query still returns true, and the calls read so far stay in the lists.
bool readCoreData(const ParseContext &context, SqliteDatabase &db, const DeletedRows &recovered,
    IOSItemList &calls, IOSItemList &faceTime)
{
    const QString t = QStringLiteral("ZCALLRECORD");
    if (!db.hasTable(t))
        return false;
    // The numbers passed to q below are positions in this list: Z_PK is 0 and %1 to %10 are 1 to
    // 10. A column added in the middle shifts every later read.
    const QString sql
        = QStringLiteral("SELECT Z_PK, %1, %2, %3, %4, %5, %6, %7, %8, %9, %10 FROM ZCALLRECORD ORDER BY %2")
              .arg(db.columnOr(t, QStringLiteral("ZADDRESS")),
                  db.columnOr(t, QStringLiteral("ZDATE"), QStringLiteral("0")),
                  db.columnOr(t, QStringLiteral("ZDURATION"), QStringLiteral("0")),
                  db.columnOr(t, QStringLiteral("ZORIGINATED"), QStringLiteral("0")),
                  db.columnOr(t, QStringLiteral("ZANSWERED"), QStringLiteral("0")),
                  db.columnOr(t, QStringLiteral("ZCALLTYPE"), QStringLiteral("1")),
                  db.columnOr(t, QStringLiteral("ZNAME")), db.columnOr(t, QStringLiteral("ZLOCATION")),
                  db.columnOr(t, QStringLiteral("ZSERVICE_PROVIDER")),
                  db.columnOr(t, QStringLiteral("ZLOCALPARTICIPANTUUID")));
    SqliteQuery q(db, sql);
    qint64 row = 0;
    while (q.step()) {
        // Asks about a stop at rows 2048, 4096 and so on, not at each row.
        if ((++row & 2047) == 0 && context.stopped())
            return true;
        auto call = std::make_shared<IOSCallHistoryItem>();
        call->setCallId(q.int64(0));
        if (recovered.contains(t, q.int64(0)))
            call->setIsDeleted(1);
        call->setPhone(addressText(q, 1));
        const QString name = q.text(7);
        // The phone must be set before this, as it stands in for a missing name.
        call->setName(name.isEmpty() ? call->phone() : name);
        call->setLocation(q.text(8));
        call->setBelong(q.text(10));
        const int kind = int(q.int64(6));
        // 8 FaceTime video, 16 FaceTime audio; the provider names FaceTime on some versions.
        const bool isFaceTime = kind == 8 || kind == 16 || namesFaceTime(q.utf8(9));
        call->setIsFaceTime(isFaceTime);
        // A call known as FaceTime by its provider alone is not marked as video.
        call->setIsVideo(kind == 8);
        fill(
            *call, ParseUtil::dateFrom2001(q.real(2)), q.real(3), callType(q.int64(4) != 0, q.int64(5) != 0));
        (isFaceTime ? faceTime : calls).append(call);
    }
    // The loop ends the same way at the last row and on an error; this tells the two apart.
    if (q.failed())
        context.error(IOSDataTypeCallHistory, IOSDataParserErrorDatabaseCorrupt);
    return true;
}

// Same contract as readCoreData, but this layout has no answered column, so that is worked out
// from the duration, and dates count from the Unix epoch instead of 2001.
bool readOld(const ParseContext &context, SqliteDatabase &db, const DeletedRows &recovered,
    IOSItemList &calls, IOSItemList &faceTime)
{
    const QString t = QStringLiteral("call");
    if (!db.hasTable(t))
        return false;
    const QString sql
        = QStringLiteral("SELECT ROWID, address, date, duration, flags, %1, %2 FROM call ORDER BY date")
              .arg(db.columnOr(t, QStringLiteral("name")), db.columnOr(t, QStringLiteral("face_time_data")));
    SqliteQuery q(db, sql);
    while (q.step()) {
        if (context.stopped())
            return true;
        auto call = std::make_shared<IOSCallHistoryItem>();
        call->setCallId(q.int64(0));
        if (recovered.contains(t, q.int64(0)))
            call->setIsDeleted(1);
        call->setPhone(addressText(q, 1));
        const QString name = q.text(5);
        call->setName(name.isEmpty() ? call->phone() : name);
        // For example, flags 17 (16 + 1) with duration 0 is an outgoing FaceTime call of type 4,
        // cancelled.
        const qint64 flags = q.int64(4);
        // Bit 0 outgoing, bit 4 FaceTime; a call of no length was not answered.
        const bool isFaceTime = (flags & 16) != 0 || !q.isNull(6);
        const double duration = q.real(3);
        call->setIsFaceTime(isFaceTime);
        fill(*call, ParseUtil::dateFromUnix(q.real(2)), duration, callType((flags & 1) != 0, duration > 0));
        (isFaceTime ? faceTime : calls).append(call);
    }
    if (q.failed())
        context.error(IOSDataTypeCallHistory, IOSDataParserErrorDatabaseCorrupt);
    return true;
}

} // namespace

void Readers::calls(const ParseContext &context)
{
    IOSItemList calls, faceTime;
    const QString home = QStringLiteral("HomeDomain");
    SqliteDatabase db;
    DeletedRows recovered;
    bool read = false;
    const BackupIndex &backup = *context.backup;
    // Finding the file and opening it are separate steps, so a file that exists but can't be
    // opened is not taken for a missing one.
    if (backup.find(home, QStringLiteral("Library/CallHistoryDB/CallHistory.storedata"))) {
        if (openBackupDatabase(context, db, home,
                QStringLiteral("Library/CallHistoryDB/CallHistory.storedata"), IOSDataTypeCallHistory,
                &recovered, {{QStringLiteral("ZCALLRECORD")}, {}})) {
            read = readCoreData(context, db, recovered, calls, faceTime);
            if (!read)
                context.error(IOSDataTypeCallHistory, IOSDataParserErrorUnknownSchema);
        }
        // Set even when opening or reading failed: the file exists, so neither the older database
        // nor the missing-database error below applies. It also means db and recovered are never
        // used for both layouts in one run.
        read = true;
    }
    if (!read
        && backup.find(
            QStringLiteral("WirelessDomain"), QStringLiteral("Library/CallHistory/call_history.db"))) {
        if (openBackupDatabase(context, db, QStringLiteral("WirelessDomain"),
                QStringLiteral("Library/CallHistory/call_history.db"), IOSDataTypeCallHistory, &recovered,
                {{QStringLiteral("call")}, {}})) {
            if (!readOld(context, db, recovered, calls, faceTime))
                context.error(IOSDataTypeCallHistory, IOSDataParserErrorUnknownSchema);
        }
        read = true;
    }
    if (!read)
        context.error(IOSDataTypeCallHistory, IOSDataParserErrorDatabaseMissing);
    context.items(IOSDataTypeCallHistory, calls);
    context.items(IOSDataTypeFaceTime, faceTime);
}
