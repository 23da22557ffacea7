/*
 * Turns the notes in a backup's databases into note and attachment items and reports both lists at
 * the end. One store, NoteStore.sqlite, keeps bodies as compressed protobuf messages; the other,
 * notes.sqlite, keeps them as HTML. For the first, folders, media files and attachments are loaded
 * into hashes before the note rows are stepped through, and each body's placeholders are then
 * matched by position with its attachment ids. Notes of both stores share one list, while
 * attachment files come from the first alone.
 */
#include "IOSAttachmentItem.h"
#include "IOSDataParser.h"
#include "IOSNoteItem.h"
#include "ParseContext.h"
#include "ParseUtil.h"

#include "Foundation/Localizable.h"
#include "Foundation/SqliteDatabase.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace {

const QString kNotesDomain = QStringLiteral("AppDomainGroup-group.com.apple.notes");

struct NoteBody
{
    QString text;
    QStringList attachmentIds; // in the order of their placeholders
};

// NoteStoreProto { 2: Document { 3: Note { 2: note_text, 5: AttributeRun { 12: AttachmentInfo { 1: id } } } }
// }
NoteBody decodeNoteBody(const QByteArray &data)
{
    NoteBody body;
    const QByteArray raw = ParseUtil::inflate(data);
    if (raw.isEmpty())
        return body;
    // Wire type 2 is the length-delimited kind, which holds strings and nested messages; a field
    // of the same number but another type is passed over. Only the first match is returned, so the
    // repeated attribute runs need the loop below.
    auto child = [](const QByteArray &message, int field) {
        ParseUtil::ProtoReader reader(message);
        while (reader.next()) {
            if (reader.field() == field && reader.wireType() == 2)
                return reader.bytes();
        }
        return QByteArray();
    };
    const QByteArray note = child(child(raw, 2), 3);
    ParseUtil::ProtoReader reader(note);
    while (reader.next()) {
        if (reader.wireType() != 2)
            continue;
        if (reader.field() == 2) {
            body.text = QString::fromUtf8(reader.bytes());
        } else if (reader.field() == 5) {
            const QByteArray info = child(reader.bytes(), 12);
            // A run without attachment info is plain text and adds nothing. One with info but no
            // id still adds an empty string, which keeps later ids in step with their
            // placeholders.
            if (!info.isEmpty())
                body.attachmentIds << QString::fromUtf8(child(info, 1));
        }
    }
    return body;
}

QString htmlToText(QString html)
{
    // A line starts at every break, division and paragraph.
    static const QRegularExpression breaks(
        QStringLiteral("<\\s*(br|div|p)\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    // Must come before the tags are removed, or the lines would run together. Closing tags do not
    // match, so two divisions holding a and b give "\na\nb", and the final trim drops the leading
    // break. The word boundary keeps longer tag names that begin with p from counting as
    // paragraphs.
    html.replace(breaks, QStringLiteral("\n"));
    html.remove(tags);
    // Entities are decoded after the tags are gone, so that angle brackets the user typed are not
    // taken for a tag.
    html.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    html.replace(QLatin1String("&lt;"), QLatin1String("<"));
    html.replace(QLatin1String("&gt;"), QLatin1String(">"));
    html.replace(QLatin1String("&quot;"), QLatin1String("\""));
    html.replace(QLatin1String("&#39;"), QLatin1String("'"));
    // The ampersand comes last so that nothing is decoded twice: &amp;lt; ends as &lt; and not as
    // a bracket.
    html.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return html.trimmed();
}

void finishNote(IOSNoteItem &note, const QDateTime &modified)
{
    note.setDate(modified);
    note.setStrDate(ParseUtil::displayDate(modified));
}

// Folders: title and type (1 is "Recently Deleted").
QHash<qint64, std::pair<QString, qint64>> noteFolders(SqliteDatabase &db, const QString &t)
{
    QHash<qint64, std::pair<QString, qint64>> folders;
    // Folders lie in the same table as the notes, so the subquery picks the rows that others name
    // as their ZFOLDER. Without a ZFOLDERTYPE column the type reads as 0, and no folder then
    // counts as the deleted one.
    SqliteQuery q(db,
        QStringLiteral(
            "SELECT Z_PK, %1, %2 FROM %3 WHERE Z_PK IN (SELECT ZFOLDER FROM %3 WHERE ZFOLDER IS NOT NULL)")
            .arg(db.firstColumnOf(t, {QStringLiteral("ZTITLE2"), QStringLiteral("ZTITLE")}),
                db.columnOr(t, QStringLiteral("ZFOLDERTYPE"), QStringLiteral("0")), t));
    while (q.step())
        folders.insert(q.int64(0), {q.text(1), q.int64(2)});
    return folders;
}

// Files of the notes' attachments by media identifier: ".../Media/<id>/.../<name>".
QHash<QString, const BackupIndex::Entry *> noteMediaFiles(const ParseContext &context)
{
    QHash<QString, const BackupIndex::Entry *> mediaFiles;
    for (const BackupIndex::Entry *entry : context.backup->filesUnder(kNotesDomain, QString())) {
        const qsizetype at = entry->relativePath.indexOf(QLatin1String("/Media/"));
        if (at < 0)
            continue;
        // Skips the 7 characters of "/Media/" and takes the part up to the next slash:
        // "x/Media/AB12/y/photo.jpg" gives AB12.
        const QString id = entry->relativePath.mid(at + 7).section(QLatin1Char('/'), 0, 0);
        // The first file listed under an identifier wins, so the result follows the order of
        // filesUnder().
        if (!mediaFiles.contains(id))
            mediaFiles.insert(id, entry);
    }
    return mediaFiles;
}

struct NoteAttachment
{
    QString uti;
    QString name;
    // Borrowed from the backup index and not freed here; null when no media file matches.
    const BackupIndex::Entry *file = nullptr;
};

// Attachments by their identifier.
QHash<QString, NoteAttachment> noteAttachments(
    const ParseContext &context, SqliteDatabase &db, const QString &t)
{
    QHash<QString, NoteAttachment> attachments;
    // The query below names both columns and would fail without them, so such a store yields notes
    // without attachments.
    if (!db.hasColumn(t, QStringLiteral("ZTYPEUTI")) || !db.hasColumn(t, QStringLiteral("ZMEDIA")))
        return attachments;
    const QHash<QString, const BackupIndex::Entry *> mediaFiles = noteMediaFiles(context);
    // An attachment's media is another row of the same table, hence the self join. LEFT keeps
    // attachments that have no media row; their media columns are null.
    SqliteQuery q(db,
        QStringLiteral("SELECT a.ZIDENTIFIER, a.ZTYPEUTI, m.ZIDENTIFIER, %1 FROM %2 a LEFT JOIN %2 m ON "
                       "m.Z_PK = a.ZMEDIA "
                       "WHERE a.ZTYPEUTI IS NOT NULL")
            .arg(db.hasColumn(t, QStringLiteral("ZFILENAME")) ? QStringLiteral("m.ZFILENAME")
                                                              : QStringLiteral("NULL"),
                t));
    while (q.step()) {
        NoteAttachment a;
        a.uti = q.text(1);
        a.name = q.text(3);
        a.file = mediaFiles.value(q.text(2));
        attachments.insert(q.text(0), a);
    }
    return attachments;
}

// The file of one attachment, or none when the backup lacks it.
std::shared_ptr<IOSAttachmentItem> noteFile(
    const ParseContext &context, const NoteAttachment &a, qint64 deleted, const QDateTime &date)
{
    // Dereferences a.file, so the caller must have ruled out null, as setNoteContents() does.
    const QString local = context.backup->localPath(*a.file);
    if (local.isEmpty())
        return nullptr;
    const QString name = ParseUtil::safeFileName(
        a.name.isEmpty() ? QFileInfo(a.file->relativePath).fileName() : a.name, a.file->fileID());
    auto file = ParseUtil::attachmentNamed(name);
    file->setIsDeleted(deleted);
    file->setLocalPath(local);
    if (file->type() == 1)
        file->setThumbPath(local);
    file->setDevicePath(a.file->relativePath);
    file->setSize(QFileInfo(local).size());
    file->setStrSize(ParseUtil::displaySize(file->size()));
    file->setDate(date);
    return file;
}

// Text runs split at the attachment placeholders, files put in between.
void setNoteContents(const ParseContext &context, const NoteBody &body,
    const QHash<QString, NoteAttachment> &attachments, IOSNoteItem &note, IOSItemList &noteFiles)
{
    QList<IOSNoteContent> contents;
    // U+FFFC stands in the text for each attachment. Splitting gives one run more than there are
    // placeholders, so placeholder i follows run i: "a", placeholder, "b", placeholder gives the
    // runs "a", "b" and "", with id 0 placed after "a" and id 1 after "b".
    const QStringList runs = body.text.split(QChar(0xFFFC));
    for (int i = 0; i < runs.size(); ++i) {
        if (!runs.at(i).isEmpty())
            contents.append(runs.at(i));
        // No placeholder follows the last run, and a body may list fewer ids than placeholders;
        // the remaining text is still kept.
        if (i + 1 >= runs.size() || i >= body.attachmentIds.size())
            continue;
        // An unknown id gives a default attachment, whose null file is skipped like one without
        // media.
        const NoteAttachment a = attachments.value(body.attachmentIds.at(i));
        if (!a.file)
            continue; // tables, links and drawings have no file of their own
        const std::shared_ptr<IOSAttachmentItem> file = noteFile(context, a, note.isDeleted(), note.date());
        if (!file)
            continue;
        contents.append(file);
        noteFiles.append(file);
    }
    note.setContents(contents);
    note.setAttachments(noteFiles);
}

bool readNoteStore(const ParseContext &context, IOSItemList &notes, IOSItemList &files)
{
    SqliteDatabase db;
    // openBackupDatabase() has already reported the failure.
    if (!openBackupDatabase(context, db, kNotesDomain, QStringLiteral("NoteStore.sqlite"), IOSDataTypeNote))
        return true;
    const QString t = QStringLiteral("ZICCLOUDSYNCINGOBJECT");
    // The join cannot do without these; other columns that may be absent get a substitute in the
    // query.
    if (!db.hasTable(t) || !db.hasTable(QStringLiteral("ZICNOTEDATA"))
        || !db.hasColumn(t, QStringLiteral("ZNOTEDATA"))) {
        context.error(IOSDataTypeNote, IOSDataParserErrorUnknownSchema);
        return true;
    }
    const QHash<qint64, std::pair<QString, qint64>> folders = noteFolders(db, t);
    const QHash<QString, NoteAttachment> attachments = noteAttachments(context, db, t);
    // Column names differ between schemas, so the first one present is used. Since the table is
    // aliased, SQLite no longer accepts its full name as a prefix, and the final replace turns
    // that prefix into "n.". The inner join leaves out rows without note data, such as folders and
    // attachments. Results are read by position: ZDATA is column 6 and the password flag column 7.
    const QString sql
        = QStringLiteral("SELECT n.Z_PK, %1, %2, %3, %4, %5, d.ZDATA, %6 FROM %7 n JOIN ZICNOTEDATA d ON "
                         "d.Z_PK = n.ZNOTEDATA ORDER BY n.Z_PK")
              .arg(db.firstColumnOf(t, {QStringLiteral("ZTITLE1"), QStringLiteral("ZTITLE")}),
                  db.firstColumnOf(
                      t, {QStringLiteral("ZMODIFICATIONDATE1"), QStringLiteral("ZMODIFICATIONDATE")}),
                  db.firstColumnOf(t,
                      {QStringLiteral("ZCREATIONDATE3"), QStringLiteral("ZCREATIONDATE1"),
                          QStringLiteral("ZCREATIONDATE")}),
                  db.columnOr(t, QStringLiteral("ZFOLDER")),
                  db.columnOr(t, QStringLiteral("ZMARKEDFORDELETION"), QStringLiteral("0")),
                  db.columnOr(t, QStringLiteral("ZISPASSWORDPROTECTED"), QStringLiteral("0")), t)
              .replace(t + QLatin1Char('.'), QStringLiteral("n."));
    SqliteQuery q(db, sql);
    while (q.step()) {
        // Notes read before a stop stay in the list, and Readers::notes() still hands them over.
        if (context.stopped())
            return true;
        // A note whose folder is not found gets an empty name and type 0, so only its own mark can
        // make it deleted.
        const auto folder = folders.value(q.int64(4));
        const qint64 deleted = (folder.second == 1 || q.int64(5) != 0) ? 1 : 0;
        if (!context.keep(deleted))
            continue;
        auto note = std::make_shared<IOSNoteItem>();
        note->setIsDeleted(deleted);
        note->setNoteId(q.int64(0));
        note->setTitle(q.text(1));
        // Must come before setNoteContents(), which passes the note's date and deleted state on to
        // its files.
        finishNote(*note, ParseUtil::dateFrom2001(q.real(2)));
        if (!q.isNull(3))
            note->setCreationDate(ParseUtil::dateFrom2001(q.real(3)));
        note->setFolder(folder.first);
        // A locked note's body is encrypted with the note's own password: it
        // says that it is locked rather than show nothing.
        const bool locked = q.int64(7) != 0;
        NoteBody body;
        if (locked)
            body.text = NSLocalizedString(QStringLiteral("NoteLocked"));
        else
            body = decodeNoteBody(q.blob(6));
        // Works on a copy, because setNoteContents() still needs the placeholders in body.text to
        // split at.
        note->setRichText(QString(body.text).remove(QChar(0xFFFC)));
        // Needs the rich text set above. An untitled note takes its first line, cut to 100
        // characters; an untitled locked one therefore takes the locked message.
        if (note->title().isEmpty())
            note->setTitle(note->richText().section(QLatin1Char('\n'), 0, 0).left(100));
        IOSItemList noteFiles;
        setNoteContents(context, body, attachments, *note, noteFiles);
        notes.append(note);
        files.append(noteFiles);
    }
    // The loop ends the same way after the last row and after a read error, so the two are told
    // apart here. Notes read before the error are kept.
    if (q.failed())
        context.error(IOSDataTypeNote, IOSDataParserErrorDatabaseCorrupt);
    return true;
}

void readOldNotes(const ParseContext &context, IOSItemList &notes)
{
    SqliteDatabase db;
    if (!openBackupDatabase(context, db, QStringLiteral("HomeDomain"),
            QStringLiteral("Library/Notes/notes.sqlite"), IOSDataTypeNote))
        return;
    if (!db.hasTable(QStringLiteral("ZNOTE")) || !db.hasTable(QStringLiteral("ZNOTEBODY"))) {
        context.error(IOSDataTypeNote, IOSDataParserErrorUnknownSchema);
        return;
    }
    const QString t = QStringLiteral("ZNOTE");
    // LEFT JOIN keeps a note that has no body row. As in readNoteStore(), the table prefix has to
    // become the alias.
    SqliteQuery q(db,
        QStringLiteral("SELECT n.Z_PK, %1, %2, %3, %4, b.ZCONTENT FROM ZNOTE n LEFT JOIN ZNOTEBODY b ON "
                       "b.ZOWNER = n.Z_PK ORDER BY n.Z_PK")
            .arg(db.columnOr(t, QStringLiteral("ZTITLE")),
                db.columnOr(t, QStringLiteral("ZMODIFICATIONDATE")),
                db.columnOr(t, QStringLiteral("ZCREATIONDATE")),
                db.columnOr(t, QStringLiteral("ZDELETEDFLAG"), QStringLiteral("0")))
            .replace(QStringLiteral("ZNOTE."), QStringLiteral("n.")));
    while (q.step()) {
        const qint64 deleted = q.int64(4) != 0 ? 1 : 0;
        if (!context.keep(deleted))
            continue;
        auto note = std::make_shared<IOSNoteItem>();
        note->setIsDeleted(deleted);
        note->setNoteId(q.int64(0));
        note->setTitle(q.text(1));
        finishNote(*note, ParseUtil::dateFrom2001(q.real(2)));
        note->setCreationDate(ParseUtil::dateFrom2001(q.real(3)));
        const QString text = htmlToText(q.text(5));
        note->setRichText(text);
        // Empty text sets no contents, just as setNoteContents() leaves out empty runs.
        if (!text.isEmpty())
            note->setContents({IOSNoteContent(text)});
        notes.append(note);
    }
    if (q.failed())
        context.error(IOSDataTypeNote, IOSDataParserErrorDatabaseCorrupt);
}

} // namespace

void Readers::notes(const ParseContext &context)
{
    IOSItemList notes, files;
    // Presence is checked apart from reading, so that a store that exists but cannot be read is
    // not also reported as missing. A backup may hold both stores; their notes are then listed one
    // after the other, without merging.
    const bool modern = context.backup->find(kNotesDomain, QStringLiteral("NoteStore.sqlite")) != nullptr;
    const bool old
        = context.backup->find(QStringLiteral("HomeDomain"), QStringLiteral("Library/Notes/notes.sqlite"))
        != nullptr;
    if (modern)
        readNoteStore(context, notes, files);
    if (old)
        readOldNotes(context, notes);
    if (!modern && !old)
        context.error(IOSDataTypeNote, IOSDataParserErrorDatabaseMissing);
    // Both lists are handed over even when empty or after an error, so that each type gets its
    // report; items() itself drops a type that is not selected.
    context.items(IOSDataTypeNote, notes);
    context.items(IOSDataTypeNoteAttachment, files);
}
