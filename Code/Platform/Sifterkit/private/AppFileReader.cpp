/*
 * Walks the backup's manifest entries once and sorts the regular files of apps and of the book
 * folders into photos, videos, audio, documents and books. Domain and path decide first whether a
 * file is a book or belongs to an app, then the extension picks the kind. Titles and authors are
 * loaded into a catalog before the walk, because book files look themselves up in it on the way.
 * The lists go to the context only after the walk ends, so a stopped run delivers nothing.
 */
#include "IOSAppFileItem.h"
#include "IOSBookItem.h"
#include "IOSDataParser.h"
#include "ParseContext.h"
#include "ParseUtil.h"

#include "Foundation/SqliteDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

// The files that apps keep in their containers (AppDomain-<bundle id> and
// their app groups), by kind of file, and the books of the Books app.

namespace {

// Extensions are lower case and without the dot. The lookups are exact, so callers must lower the
// case first.
const QSet<QString> kPhotoExtensions = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
    QStringLiteral("heic"), QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("tif"),
    QStringLiteral("tiff"), QStringLiteral("webp")};
const QSet<QString> kVideoExtensions = {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"),
    QStringLiteral("avi"), QStringLiteral("3gp"), QStringLiteral("mkv")};
const QSet<QString> kAudioExtensions = {QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"),
    QStringLiteral("wav"), QStringLiteral("caf"), QStringLiteral("amr"), QStringLiteral("opus"),
    QStringLiteral("aiff"), QStringLiteral("flac")};
const QSet<QString> kDocumentExtensions
    = {QStringLiteral("pdf"), QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("xls"),
        QStringLiteral("xlsx"), QStringLiteral("ppt"), QStringLiteral("pptx"), QStringLiteral("txt"),
        QStringLiteral("rtf"), QStringLiteral("pages"), QStringLiteral("numbers"), QStringLiteral("key"),
        QStringLiteral("epub"), QStringLiteral("csv"), QStringLiteral("zip")};
// "epub" and "pdf" are also document extensions. The domain decides between the two, since
// appFiles tests for a book before it calls appFileType.
const QSet<QString> kBookExtensions
    = {QStringLiteral("epub"), QStringLiteral("pdf"), QStringLiteral("ibooks")};

// Returns 0 for an extension in none of the sets, which appFiles takes as a file to skip.
IOSDataType appFileType(const QString &extension)
{
    if (kPhotoExtensions.contains(extension))
        return IOSDataTypeAppPhoto;
    if (kVideoExtensions.contains(extension))
        return IOSDataTypeAppVideo;
    if (kAudioExtensions.contains(extension))
        return IOSDataTypeAppAudio;
    if (kDocumentExtensions.contains(extension))
        return IOSDataTypeAppDocument;
    return 0;
}

// The app a domain belongs to; empty for domains that are not an app's or
// whose files other readers present (chats, notes, the browser).
QString appOf(const QString &domain)
{
    // The prefixes are 10 and 15 characters long: "AppDomain-com.example.app" gives
    // "com.example.app". The hyphen in the first keeps it from matching "AppDomainGroup-".
    QString app;
    if (domain.startsWith(QLatin1String("AppDomain-")))
        app = domain.mid(10);
    else if (domain.startsWith(QLatin1String("AppDomainGroup-")))
        app = domain.mid(15);
    else
        return QString();
    static const QStringList own = {QStringLiteral("net.whatsapp."), QStringLiteral("com.apple.notes"),
        QStringLiteral("com.apple.mobilesafari"), QStringLiteral("com.viber"), QStringLiteral("com.kik"),
        QStringLiteral("jp.naver.line"), QStringLiteral("com.tencent.xin")};
    // Matched anywhere in the name, not just at its start, because app groups usually put "group."
    // in front: "group.com.apple.notes" must be left out as well.
    for (const QString &prefix : own) {
        if (app.contains(prefix))
            return QString();
    }
    return app;
}

// The Books app's download database names the title and author of the books
// it fetched (ZBLDOWNLOADINFO, Core Data), by the full device path of each
// file (ZASSETPATH, or ZPLISTPATH for some synced files).
const QString kBooksContainer
    = QStringLiteral("SysSharedContainerDomain-systemgroup.com.apple.media.shared.books");
const QString kBooksDatabase = QStringLiteral("Documents/BLDatabaseManager/BLDatabaseManager.sqlite");

struct BookInfo
{
    QString title;
    QString author;
};

struct BookCatalog
{
    QHash<QString, BookInfo> byPath; // path under the device's Media/Books folder
    QHash<QString, BookInfo> byName; // file name, when only one row has it
    // File names met more than once. Without this memory, a third row with the name would enter
    // byName again as if it were unique.
    QSet<QString> sharedNames;

    // Files one row under its path and, while the name stays unique, under its bare file name. An
    // empty path, as from an empty column, adds nothing.
    void add(const QString &devicePath, const BookInfo &info)
    {
        QString path = QDir::cleanPath(devicePath.trimmed());
        if (path.isEmpty() || path == QLatin1String("."))
            return;
        // Cuts through the last "Media/Books/", 12 characters:
        // "/var/mobile/Media/Books/Purchases/a.epub" becomes "Purchases/a.epub". A path without
        // that folder is kept whole.
        const int books = path.lastIndexOf(QLatin1String("Media/Books/"));
        if (books >= 0)
            path = path.mid(books + 12);
        // A later row with the same path replaces the earlier one.
        byPath.insert(path, info);
        const QString name = QFileInfo(path).fileName();
        if (name.isEmpty() || sharedNames.contains(name))
            return;
        // The second row with a name withdraws the first, so that a book never gets its title from
        // a guess between two rows.
        if (byName.contains(name)) {
            byName.remove(name);
            sharedNames.insert(name);
        } else {
            byName.insert(name, info);
        }
    }

    // The row of a book file of the backup (relative to BooksDomain, or to
    // MediaDomain under "Books/").
    const BookInfo *find(const QString &relativePath) const
    {
        // The exact path goes first, then the path without "Books/" (6 characters) for files of
        // MediaDomain. The pointer returned points into the hash, so the catalog must not change
        // while it is in use.
        auto it = byPath.constFind(relativePath);
        if (it == byPath.constEnd() && relativePath.startsWith(QLatin1String("Books/")))
            it = byPath.constFind(relativePath.mid(6));
        if (it != byPath.constEnd())
            return &*it;
        // Last resort for rows whose path has another form. A shared name is not in byName and
        // gives null.
        it = byName.constFind(QFileInfo(relativePath).fileName());
        return it == byName.constEnd() ? nullptr : &*it;
    }
};

// Reads the database when the backup holds it; a backup without it gives the
// books of their files alone. A damaged one is reported and left aside.
BookCatalog readBookCatalog(const ParseContext &context)
{
    BookCatalog catalog;
    if (!context.backup->find(kBooksContainer, kBooksDatabase))
        return catalog;
    SqliteDatabase db;
    if (!openBackupDatabase(context, db, kBooksContainer, kBooksDatabase, IOSDataTypeBook))
        return catalog;
    const QString t = QStringLiteral("ZBLDOWNLOADINFO");
    // The catalog stays empty here, so books keep their file names.
    if (!db.hasTable(t)) {
        context.error(IOSDataTypeBook, IOSDataParserErrorUnknownSchema);
        return catalog;
    }
    // The order of the columns fixes the indexes 0 to 3 read below.
    SqliteQuery q(db,
        QStringLiteral("SELECT %1, %2, %3, %4 FROM ZBLDOWNLOADINFO")
            .arg(db.columnOr(t, QStringLiteral("ZTITLE")), db.columnOr(t, QStringLiteral("ZARTISTNAME")),
                db.columnOr(t, QStringLiteral("ZASSETPATH")), db.columnOr(t, QStringLiteral("ZPLISTPATH"))));
    while (q.step()) {
        const BookInfo info {q.text(0).trimmed(), q.text(1).trimmed()};
        // Such a row has nothing to show, and adding it could make the file name of a useful row
        // count as shared.
        if (info.title.isEmpty() && info.author.isEmpty())
            continue;
        catalog.add(q.text(2), info);
        catalog.add(q.text(3), info);
    }
    // Rows read before the failure stay in the catalog and are still used.
    if (!q.isValid() || q.failed())
        context.error(IOSDataTypeBook, IOSDataParserErrorDatabaseCorrupt);
    return catalog;
}

} // namespace

void Readers::appFiles(const ParseContext &context)
{
    IOSItemList photos, videos, audio, documents, books;
    const BackupIndex &backup = *context.backup;
    const auto &entries = backup.entries();
    qint64 row = 0;
    // Used as a bit mask, which relies on the types having separate bits.
    IOSDataType missing = 0; // types whose missing file was reported
    const BookCatalog catalog = context.wants(IOSDataTypeBook) ? readBookCatalog(context) : BookCatalog();
    for (const BackupIndex::Entry &entry : entries) {
        // True at rows 1024, 2048 and so on. Rows are counted before any filter, so progress also
        // moves through long runs of skipped entries.
        if ((++row & 1023) == 0) {
            if (context.stopped())
                return;
            context.progress(float(row) / float(qMax<qint64>(1, entries.size())));
        }
        // BackupIndex gives 1 to regular files, 2 to folders and 4 to links.
        if (entry.flags != 1)
            continue;
        // Only the part after the last dot counts: "notes.old.PDF" gives "pdf".
        const QString extension = QFileInfo(entry.relativePath).suffix().toLower();
        const bool isBook = (entry.domain == QLatin1String("BooksDomain")
                                || (entry.domain == QLatin1String("MediaDomain")
                                    && entry.relativePath.startsWith(QLatin1String("Books/"))))
            && kBookExtensions.contains(extension);
        const QString app = isBook ? QString() : appOf(entry.domain);
        // Other files of the book domains, such as a cover image, end with type 0, as appOf
        // returns nothing for those domains.
        const IOSDataType type = isBook ? IOSDataTypeBook : (app.isEmpty() ? 0 : appFileType(extension));
        if (type == 0 || !context.wants(type)
            || entry.relativePath.startsWith(QLatin1String("Library/Preferences/")))
            continue;
        const QString local = backup.localPath(entry);
        // One error stands for all missing files of a type; the later ones are skipped silently.
        if (local.isEmpty()) {
            if (!(missing & type))
                context.error(type, IOSDataParserErrorFileMissing);
            missing |= type;
            continue;
        }
        // -1 marks an unknown size, so a recorded size of 0 is kept and only an unknown one is
        // taken from the stored file.
        qint64 size = -1, modified = 0, created = 0;
        backup.loadFileInfo(entry, &size, &modified, &created);
        if (size < 0)
            size = QFileInfo(local).size();
        const QString name
            = ParseUtil::safeFileName(QFileInfo(entry.relativePath).fileName(), entry.fileID());
        if (isBook) {
            auto book = std::make_shared<IOSBookItem>();
            book->setName(name);
            book->setSize(size);
            book->setStrSize(ParseUtil::displaySize(size));
            book->setLocalPath(local);
            book->setDevicePath(entry.relativePath);
            if (const BookInfo *info = catalog.find(entry.relativePath)) {
                // Shown and exported under its title, keeping the file's extension.
                if (!info->title.isEmpty())
                    book->setName(ParseUtil::safeFileName(info->title + QLatin1Char('.') + extension, name));
                // Set even when the row has no title; the book then keeps its file name.
                book->setAuthor(info->author);
            }
            books.append(book);
            continue;
        }
        auto file = std::make_shared<IOSAppFileItem>();
        file->setName(name);
        file->setExtension(extension);
        file->setSize(size);
        file->setStrSize(ParseUtil::displaySize(size));
        // Without a recorded time the date stays unset instead of showing 1970.
        if (modified > 0)
            file->setDate(ParseUtil::dateFromUnix(double(modified)));
        file->setLocalPath(local);
        file->setDevicePath(entry.relativePath);
        file->setAppDomain(app);
        if (type == IOSDataTypeAppPhoto) {
            // The photo itself serves as its thumbnail; no smaller copy is made here.
            file->setThumbPath(local);
            photos.append(file);
        } else if (type == IOSDataTypeAppVideo) {
            videos.append(file);
        } else if (type == IOSDataTypeAppAudio) {
            audio.append(file);
        } else {
            documents.append(file);
        }
    }
    // Lists are handed over even when empty or of a type that was not wanted.
    context.items(IOSDataTypeAppPhoto, photos);
    context.items(IOSDataTypeAppVideo, videos);
    context.items(IOSDataTypeAppAudio, audio);
    context.items(IOSDataTypeAppDocument, documents);
    context.items(IOSDataTypeBook, books);
}
