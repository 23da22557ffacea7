/*
 * Walks the computer's Drive folder named in the user settings and sorts what it finds into kinds
 * by extension. The same walk serves two ends: startParser turns the result into items for the
 * delegate, getFileCount just adds up the entries. A saved download is read differently, with the
 * kind taken from the folder an entry lies in. Delegate calls are queued to the delegate's own
 * thread, and m_parsing lets one of the two parse methods run at a time.
 */
#include "LocaliCloudDataParser.h"

#include "Sifterkit/IOSDataType.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/FileTree.h"
#include "Foundation/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

namespace {

// Tested in this order; the comparison is on the lower-cased extension.
struct KindList
{
    iCloudDiskFileType kind;
    QStringList extensions;
};

const QList<KindList> &kindLists()
{
    static const QList<KindList> lists {
        {iCloudDiskFileTypeDocument,
            {"abbu", "ai", "doc", "docx", "indd", "key", "numbers", "pages", "pdf", "pps", "ppsx", "ppt",
                "pptx", "rtf", "safariextz", "txt", "xml", "xcodeproj", "xhtml"}},
        {iCloudDiskFileTypePicture, {"bmp", "gif", "ico", "jpg", "png", "svg", "tiff"}},
        {iCloudDiskFileTypeVideo, {"avi", "m4v", "mov", "mp4", "mpeg", "qt", "wmv"}},
        {iCloudDiskFileTypeAudio, {"aac", "aiff", "m4a", "mp3", "mid", "wave", "wma"}},
        {iCloudDiskFileTypeArchive,
            {"apk", "app", "bin", "dae", "dmg", "gz", "iso", "jar", "pkg", "rar", "stl", "tar", "zip", "7z",
                "bz2", "xz", "arj", "deb", "rpm", "exe", "msi"}},
    };
    return lists;
}

// Entries of one level, hidden ones included, links listed but never entered.
constexpr QDir::Filters kListing = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

} // namespace

const char *const LocaliCloudDataParser::kDriveFolderKey = "LocaliCloudDriveFolder";

LocaliCloudDataParser *LocaliCloudDataParser::shared()
{
    static LocaliCloudDataParser *instance = new LocaliCloudDataParser;
    return instance;
}

void LocaliCloudDataParser::setDelegate(QObject *object, LocaliCloudDataParserDelegate *delegate)
{
    QMutexLocker lock(&m_lock);
    m_delegate.set(object, delegate);
}

// startParserBackupWithPath passes the index in this list to setType, so the order decides the
// item types as well as the folder names.
QStringList LocaliCloudDataParser::kindFolderNames()
{
    return {QStringLiteral("Photo"), QStringLiteral("Video"), QStringLiteral("Audio"),
        QStringLiteral("Document"), QStringLiteral("Archive"), QStringLiteral("Other")};
}

int LocaliCloudDataParser::Walk::total() const
{
    int sum = 0;
    for (const QStringList &list : paths)
        sum += list.size();
    return sum;
}

void LocaliCloudDataParser::log(const QString &text)
{
    VXLog::shared()->writeData(text);
}

// Returns a copy taken under the lock, so a caller can take its time over the paths while another
// thread calls setScanPath.
QStringList LocaliCloudDataParser::scanPaths() const
{
    QMutexLocker lock(&m_lock);
    return m_scanPaths;
}

void LocaliCloudDataParser::setScanPath()
{
    const QString folder
        = UserDefaults::standard().stringForKey(QString::fromLatin1(kDriveFolderKey)).trimmed();
    QMutexLocker lock(&m_lock);
    m_scanPaths.clear();
    // cleanPath removes a trailing slash, which backupFileToPath depends on: for /data/Drive/
    // QFileInfo::fileName() would be empty, for /data/Drive it is Drive. A blank setting leaves
    // the list empty.
    if (!folder.isEmpty())
        m_scanPaths.append(QDir::cleanPath(folder));
}

QString LocaliCloudDataParser::extensionOfName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Covers a name without a dot (-1) and a hidden name such as .profile (0). a.tar.gz gives gz;
    // a name that ends in its dot gives an empty text below.
    if (dot <= 0)
        return QString();
    return name.mid(dot + 1);
}

// -1 means no extension and keeps the entry out of the results; an extension found in no list
// still counts, as Other. PDF is lowered to pdf and gives Document.
int LocaliCloudDataParser::kindForExtension(const QString &extension)
{
    if (extension.isEmpty())
        return -1;
    const QString lower = extension.toLower();
    for (const KindList &list : kindLists()) {
        if (list.extensions.contains(lower))
            return list.kind;
    }
    return iCloudDiskFileTypeOther;
}

bool LocaliCloudDataParser::fileTypeForPath(const QString &path, Walk &walk)
{
    const int kind = kindForExtension(extensionOfName(QFileInfo(path).fileName()));
    if (kind < 0)
        return false;
    walk.paths[kind].append(path);
    return true;
}

// A folder that cannot be read adds nothing to walk, and is logged only if logErrors is set. The
// link test below is for entries, so the starting folder may itself be a link.
void LocaliCloudDataParser::traverseFolder(const QString &folder, Walk &walk, bool logErrors) const
{
    const QDir dir(folder);
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir() || !folderInfo.isReadable()) {
        if (logErrors) {
            const QString reason = folderInfo.exists() ? QStringLiteral("The folder could not be read.")
                                                       : QStringLiteral("No such folder.");
            log(QStringLiteral("Error reading contents of folder %1: %2").arg(folder, reason));
        }
        return;
    }
    const QStringList names = dir.entryList(kListing, QDir::Name);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        const QFileInfo info(path);
        // A link is neither entered nor counted: a link back to a parent
        // folder would never end, and a link may lead out of the folder.
        if (info.isSymLink() || !info.exists())
            continue;
        // Files without an extension are left out of the walk. For a folder the same test decides
        // whether it is entered: Notes is entered, while v1.2 has the extension 2 and becomes one
        // item of kind Other.
        const bool classified = fileTypeForPath(path, walk);
        // A folder with an extension is a package: one item, not entered.
        if (info.isDir() && !classified)
            traverseFolder(path, walk, logErrors);
    }
}

// Adds up a folder with its subfolders, hidden entries included and links left out: files of 100
// and 50 bytes and a link give 150. A missing path or a link gives 0.
quint64 LocaliCloudDataParser::getFileSizeForPath(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return 0;
    if (!info.isDir())
        return info.exists() ? quint64(info.size()) : 0;
    quint64 total = 0;
    const QFileInfoList entries = QDir(path).entryInfoList(kListing);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            continue;
        total
            += entry.isDir() ? getFileSizeForPath(entry.filePath()) : quint64(qMax<qint64>(0, entry.size()));
    }
    return total;
}

// The type is left to the callers, and startParserBackupWithPath also overwrites the isiCloudDisk
// flag. For a folder the size needs a full walk, so this can take long on a large package.
IOSiCloudDiskItemPtr LocaliCloudDataParser::ItemWithFilePath(const QString &path)
{
    const QFileInfo info(path);
    auto item = std::make_shared<IOSiCloudDiskItem>();
    item->setName(info.fileName());
    item->setExtension(extensionOfName(info.fileName()));
    item->setPath(path);
    item->setSize(qint64(getFileSizeForPath(path)));
    item->setDate(info.lastModified());
    item->setIsiCloudDisk(false);
    item->setSelected(0);
    return item;
}

// With no delegate the report is dropped. The lock is held just for the copy, so setDelegate does
// not wait for the delegate's work. get() is asked again on arrival, because the delegate may have
// gone while the call was queued.
void LocaliCloudDataParser::post(std::function<void(LocaliCloudDataParserDelegate *)> report)
{
    WeakDelegate<LocaliCloudDataParserDelegate> delegate;
    {
        QMutexLocker lock(&m_lock);
        delegate = m_delegate;
    }
    QObject *receiver = delegate.object();
    if (!receiver)
        return;
    // The one hop: the delegate is read and called on its own thread.
    QMetaObject::invokeMethod(
        receiver,
        [delegate, report = std::move(report)] {
            if (LocaliCloudDataParserDelegate *d = delegate.get())
                report(d);
        },
        Qt::QueuedConnection);
}

// Makes one delegate call per kind that has entries, in the order of kOrder. items is captured by
// value, since the call may run after this loop has moved on.
void LocaliCloudDataParser::parserData(const Walk &walk)
{
    static constexpr iCloudDiskFileType kOrder[] = {iCloudDiskFileTypeDocument, iCloudDiskFileTypePicture,
        iCloudDiskFileTypeVideo, iCloudDiskFileTypeAudio, iCloudDiskFileTypeArchive, iCloudDiskFileTypeOther};
    for (const iCloudDiskFileType kind : kOrder) {
        const QStringList &paths = walk.paths[kind];
        if (paths.isEmpty())
            continue;
        IOSItemList items;
        items.reserve(paths.size());
        for (const QString &path : paths) {
            IOSiCloudDiskItemPtr item = ItemWithFilePath(path);
            item->setType(kind);
            items.append(item);
        }
        post([this, items](LocaliCloudDataParserDelegate *d) {
            d->localiCloudDataDidFetchedData(this, items, IOSDataTypeiCloudDisk);
        });
    }
}

void LocaliCloudDataParser::startParser()
{
    log(QStringLiteral("[info] 开始解析本地iCloud数据"));
    // exchange returns the previous value, so a call during a running parse sees true and leaves
    // without a report of its own to the delegate.
    if (m_parsing.exchange(true))
        return;
    setScanPath();
    const QStringList roots = scanPaths();
    if (roots.isEmpty())
        log(QStringLiteral(
            "[info] The computer's iCloud Drive folder is not set (setting \"%1\"): nothing to scan")
                .arg(QLatin1String(kDriveFolderKey)));
    Walk walk;
    for (const QString &root : roots)
        traverseFolder(root, walk, true);
    log(QStringLiteral("[info] 遍历完毕！"));
    log(QStringLiteral("[info] 文档：%1，图片：%2，视频：%3，音频：%4，档案：%5，其它：%6")
            .arg(walk.paths[iCloudDiskFileTypeDocument].size())
            .arg(walk.paths[iCloudDiskFileTypePicture].size())
            .arg(walk.paths[iCloudDiskFileTypeVideo].size())
            .arg(walk.paths[iCloudDiskFileTypeAudio].size())
            .arg(walk.paths[iCloudDiskFileTypeArchive].size())
            .arg(walk.paths[iCloudDiskFileTypeOther].size()));
    parserData(walk);
    // Queued after the batches, so the same delegate gets it last, and it is sent even if no
    // folder is set. m_parsing may already be false again when it arrives.
    post([this](LocaliCloudDataParserDelegate *d) { d->localiCloudDataDidParseFinished(this, 1); });
    log(QStringLiteral("[info] 本地iCloud解析完毕"));
    m_parsing.store(false);
}

void LocaliCloudDataParser::startParserBackupWithPath(const QString &path)
{
    log(QStringLiteral("[info] 开始解析本地备份iCloud数据"));
    if (m_parsing.exchange(true))
        return;
    const QString root = path + QLatin1Char('/') + savedDriveFolderName();
    const QStringList kinds = kindFolderNames();
    for (int kind = 0; kind < kinds.size(); ++kind) {
        for (const bool fromAccount : {false, true}) {
            const QString folder = root + QLatin1Char('/') + kinds.at(kind) + QLatin1Char('/')
                + (fromAccount ? QStringLiteral("iCloud") : QStringLiteral("Local"));
            const QFileInfo folderInfo(folder);
            if (!folderInfo.isDir() || folderInfo.isSymLink())
                continue;
            const QDir dir(folder);
            if (!dir.isReadable())
                log(QStringLiteral("[error] The folder %1 could not be read.").arg(folder));
            IOSItemList items;
            // One level only: a subfolder becomes one item with its total size, and entries
            // without an extension are kept, unlike in traverseFolder.
            for (const QString &name : dir.entryList(kListing, QDir::Name)) {
                IOSiCloudDiskItemPtr item = ItemWithFilePath(dir.filePath(name));
                item->setIsiCloudDisk(fromAccount);
                item->setType(kind);
                items.append(item);
            }
            if (!items.isEmpty()) {
                post([this, items](LocaliCloudDataParserDelegate *d) {
                    d->localiCloudDataDidFetchedData(this, items, IOSDataTypeiCloudDisk);
                });
            }
        }
    }
    log(QStringLiteral("[info] 本地iCloud解析完毕"));
    m_parsing.store(false);
}

// Counts the entries startParser would report, but leaves m_parsing alone and logs no folder
// errors. Its Walk is local, so it can run beside a parse. The result is 0 when no folder is set.
int LocaliCloudDataParser::getFileCount()
{
    setScanPath();
    Walk walk;
    for (const QString &root : scanPaths())
        traverseFolder(root, walk, false);
    return walk.total();
}

void LocaliCloudDataParser::backupFileToPath(const QString &path)
{
    const QString target = path + QStringLiteral("/iCloudLocailBackup");
    QDir().mkpath(target);
    setScanPath();
    const QStringList roots = scanPaths();
    // The copy runs on the global pool, so the method returns before it is done and failures show
    // only in the log. The lambda holds its own copies of roots and target. A root of /data/Drive
    // is copied to Drive inside target.
    QThreadPool::globalInstance()->start([roots, target] {
        for (const QString &root : roots) {
            const QString destination = target + QLatin1Char('/') + QFileInfo(root).fileName();
            if (!FileTree::copy(root, destination))
                log(QStringLiteral("[error] could not copy %1 to %2").arg(root, destination));
        }
    });
}
