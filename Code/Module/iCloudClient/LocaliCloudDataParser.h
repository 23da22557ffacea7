#pragma once

#include "LocaliCloudDataParserDelegate.h"

#include "Sifterkit/IOSiCloudDiskItem.h"
#include "Foundation/WeakDelegate.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

// Kind of an iCloud Drive file item (the item's type), also the index of the
// kind folders of a saved download.
enum iCloudDiskFileType : int {
    iCloudDiskFileTypePicture = 0,
    iCloudDiskFileTypeVideo = 1,
    iCloudDiskFileTypeAudio = 2,
    iCloudDiskFileTypeDocument = 3,
    iCloudDiskFileTypeArchive = 4,
    iCloudDiskFileTypeOther = 5,
};

// Finds the files of this computer's iCloud Drive folder and sorts them into
// six kinds by extension, and reads back the iCloud Drive files of a saved
// download. Every scan runs to its end on the calling thread (a worker).
//
// Reports: the scanning thread never calls the delegate. Each report is
// posted to the thread the delegate object lives on (the GUI thread) and the
// weakly held delegate is read there; a delegate destroyed before a report
// runs gets nothing. Reports keep the order in which they were made.
//
// The computer's iCloud Drive folder is the setting "LocaliCloudDriveFolder"
// (empty by default: nothing is scanned, and the log says so). The walk
// never follows a symbolic link, so a link loop cannot trap it.
class LocaliCloudDataParser : public QObject
{
    Q_OBJECT
public:
    static LocaliCloudDataParser *shared();
    static const char *const kDriveFolderKey; // "LocaliCloudDriveFolder"

    // Set by each caller immediately before it starts a scan.
    template <typename T> void setDelegate(T *delegate)
    {
        QMutexLocker lock(&m_lock);
        m_delegate.set(delegate);
    }
    void setDelegate(QObject *object, LocaliCloudDataParserDelegate *delegate);

    bool parsing() const { return m_parsing.load(); }

    // Walks the computer's iCloud Drive folder, reports its items kind by
    // kind (documents, pictures, videos, audio, archives, others; one report
    // per non-empty kind), then the end with 1. A second start while a scan
    // runs writes its start line and returns.
    void startParser();
    // Reads the kind folders "Photo" ... "Other" under "iCloud Disk" of a
    // saved download, each first "Local", then "iCloud"; one report per
    // non-empty folder, no end report.
    void startParserBackupWithPath(const QString &path);
    // How many paths a walk of the computer's iCloud Drive folder classifies.
    // No report, no log line.
    int getFileCount();
    // Copies each scan root into "iCloudLocailBackup" below path, on the
    // thread pool.
    void backupFileToPath(const QString &path);

    // The scan roots: the setting's folder, or none when it is empty.
    QStringList scanPaths() const;
    // The kind folders in kind order (0 to 5), and the untranslated name of
    // the saved download's iCloud Drive folder, shared with its writer.
    static QStringList kindFolderNames();
    static QString savedDriveFolderName() { return QStringLiteral("iCloud Disk"); }

    // The kind of an extension by the scanner's lists, or -1 for an empty one.
    static int kindForExtension(const QString &extension);
    // The text after the last dot of the name, or empty for a name without
    // a dot or whose only dot is its first character (".DS_Store").
    static QString extensionOfName(const QString &name);
    // A file's size, or for a folder the sum of every file inside it at any
    // depth; links add nothing.
    static quint64 getFileSizeForPath(const QString &path);
    static IOSiCloudDiskItemPtr ItemWithFilePath(const QString &path);

private:
    struct Walk
    {
        QStringList paths[6]; // by iCloudDiskFileType
        int total() const;
    };

    LocaliCloudDataParser() = default;
    void setScanPath();
    void traverseFolder(const QString &folder, Walk &walk, bool logErrors) const;
    static bool fileTypeForPath(const QString &path, Walk &walk);
    void parserData(const Walk &walk);
    void post(std::function<void(LocaliCloudDataParserDelegate *)> report);
    static void log(const QString &text);

    mutable QMutex m_lock; // the delegate and the roots
    WeakDelegate<LocaliCloudDataParserDelegate> m_delegate;
    QStringList m_scanPaths;
    std::atomic<bool> m_parsing {false};
};
