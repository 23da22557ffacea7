/*
 * Turns the Safari databases of a backup into item lists, one for bookmarks and one for history.
 * Each reader opens its database through a shared helper, checks that the tables it needs exist,
 * then walks one main query and appends an item per kept row. A missing table is reported as an
 * unknown schema and a failed query as corruption, with the rows read so far staying in the list.
 * The entry point at the end fills both lists first and hands them to the context together.
 */
#include "IOSDataParser.h"
#include "IOSSafariHistoryItem.h"
#include "IOSSafariItem.h"
#include "ParseContext.h"
#include "ParseUtil.h"

#include "Foundation/SqliteDatabase.h"

#include <QHash>

// Safari keeps its bookmarks, favourites and reading list in Bookmarks.db
// (one tree in the bookmarks table: type 1 folders, type 0 bookmarks; rows
// removed but not yet synced carry deleted = 1) and the visited pages in
// History.db (history_items with their visits in history_visits).

namespace {

const QString kHome = QStringLiteral("HomeDomain");

// The database in the home domain, or else in Safari's own container.
bool openSafari(const ParseContext &context, SqliteDatabase &db, const QString &name, IOSDataType type)
{
    // The home domain wins when both places hold the file. When neither does, the home path is
    // still the one passed on, so the opening call decides what a missing database means.
    const QString relative = QStringLiteral("Library/Safari/") + name;
    if (!context.backup->find(kHome, relative)
        && context.backup->find(QStringLiteral("AppDomain-com.apple.mobilesafari"), relative))
        return openBackupDatabase(
            context, db, QStringLiteral("AppDomain-com.apple.mobilesafari"), relative, type);
    return openBackupDatabase(context, db, kHome, relative, type);
}

void readBookmarks(const ParseContext &context, IOSItemList &bookmarks)
{
    SqliteDatabase db;
    if (!openSafari(context, db, QStringLiteral("Bookmarks.db"), IOSDataTypeSafariBookmark))
        return;
    const QString t = QStringLiteral("bookmarks");
    if (!db.hasTable(t)) {
        context.error(IOSDataTypeSafariBookmark, IOSDataParserErrorUnknownSchema);
        return;
    }
    bool corrupt = false;
    // Folder titles by row id, loaded before the bookmarks because each bookmark needs its parent
    // looked up, both for its location and to tell whether the folder still exists.
    QHash<qint64, QString> folders;
    {
        SqliteQuery q(db, QStringLiteral("SELECT id, title FROM bookmarks WHERE type = 1"));
        while (q.step())
            folders.insert(q.int64(0), q.text(1));
        // Remembered rather than returned on: the bookmarks are still read with the folders that
        // were found, and the error is raised once at the end.
        corrupt |= q.failed();
    }
    SqliteQuery q(db,
        QStringLiteral("SELECT id, title, url, %1, %2, %3 FROM bookmarks WHERE type = 0 ORDER BY %4, id")
            .arg(db.columnOr(t, QStringLiteral("parent")),
                db.columnOr(t, QStringLiteral("deleted"), QStringLiteral("0")),
                db.columnOr(t, QStringLiteral("hidden"), QStringLiteral("0")),
                db.columnOr(t, QStringLiteral("order_index"), QStringLiteral("0"))));
    while (q.step()) {
        if (context.stopped())
            return;
        const QString url = q.text(2);
        if (url.isEmpty())
            continue;
        // Rows under a removed folder are as deleted as the folder.
        const qint64 deleted
            = q.int64(4) != 0 || (!q.isNull(3) && q.int64(3) != 0 && !folders.contains(q.int64(3))) ? 1 : 0;
        // The flag also covers orphans: a bookmark with deleted = 0 and parent 7 arrives here as 1
        // when no folder row has id 7. A null or 0 parent does not count as missing.
        if (!context.keep(deleted))
            continue;
        auto bookmark = std::make_shared<IOSSafariItem>();
        bookmark->setIsDeleted(deleted);
        bookmark->setTitle(q.text(1).isEmpty() ? url : q.text(1));
        bookmark->setUrl(url);
        // An id without a folder row gives an empty location.
        bookmark->setLocation(folders.value(q.int64(3)));
        bookmarks.append(bookmark);
    }
    if (!q.isValid() || q.failed() || corrupt)
        context.error(IOSDataTypeSafariBookmark, IOSDataParserErrorDatabaseCorrupt);
}

void readHistory(const ParseContext &context, IOSItemList &history)
{
    SqliteDatabase db;
    if (!openSafari(context, db, QStringLiteral("History.db"), IOSDataTypeSafariHistory))
        return;
    if (!db.hasTable(QStringLiteral("history_items")) || !db.hasTable(QStringLiteral("history_visits"))) {
        context.error(IOSDataTypeSafariHistory, IOSDataParserErrorUnknownSchema);
        return;
    }
    // One entry per page: its newest visit's title and time, and the count of visits.
    SqliteQuery q(db,
        QStringLiteral(
            "SELECT i.id, i.url, i.visit_count, v.title, v.visit_time FROM history_items i "
            "JOIN history_visits v ON v.id = (SELECT id FROM history_visits WHERE history_item = i.id "
            "ORDER BY visit_time DESC LIMIT 1) ORDER BY v.visit_time DESC"));
    // The inner join drops pages without a visit, since the subquery then yields null. A stop is
    // asked for at rows 1024, 2048 and so on, not at each row.
    qint64 row = 0;
    while (q.step()) {
        if ((++row & 1023) == 0 && context.stopped())
            return;
        auto page = std::make_shared<IOSSafariHistoryItem>();
        const QString url = q.text(1);
        page->setUrl(url);
        page->setTitle(q.text(3).isEmpty() ? url : q.text(3));
        page->setVisitCount(q.int64(2));
        const QDateTime date = ParseUtil::dateFrom2001(q.real(4));
        page->setDate(date);
        page->setStrDate(ParseUtil::displayDate(date));
        history.append(page);
    }
    if (!q.isValid() || q.failed())
        context.error(IOSDataTypeSafariHistory, IOSDataParserErrorDatabaseCorrupt);
}

} // namespace

void Readers::safari(const ParseContext &context)
{
    IOSItemList bookmarks, history;
    if (context.wants(IOSDataTypeSafariBookmark))
        readBookmarks(context, bookmarks);
    if (context.stopped())
        return;
    if (context.wants(IOSDataTypeSafariHistory))
        readHistory(context, history);
    if (context.stopped())
        return;
    // Reached only when no stop was seen, so a stopped run delivers neither list. A type that was
    // not wanted is delivered as an empty list.
    context.items(IOSDataTypeSafariBookmark, bookmarks);
    context.items(IOSDataTypeSafariHistory, history);
}
