// Lists and changes the folders the application searches for backups, the
// same list the "Backup Folders" window of the backup module shows:
//   kovamir-backup-folders list
//   kovamir-backup-folders add DIR
//   kovamir-backup-folders remove DIR
// "list" also prints the platform's own backup folders and every backup found.

#include "Backups/BackupFileManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString command = args.value(0);
    if (command == QLatin1String("add") && args.size() == 2) {
        const QString folder = QDir::cleanPath(QFileInfo(args.at(1)).absoluteFilePath());
        if (!QFileInfo(folder).isDir()) {
            err << "kovamir-backup-folders: " << folder << " is not a folder\n";
            return 1;
        }
        out << (BackupFileManager::addUserBackupFolder(folder) ? "added " : "already listed: ") << folder
            << "\n";
        return 0;
    }
    if (command == QLatin1String("remove") && args.size() == 2) {
        BackupFileManager::removeUserBackupFolder(QDir::cleanPath(QFileInfo(args.at(1)).absoluteFilePath()));
        return 0;
    }
    if (command == QLatin1String("list") && args.size() == 1) {
        for (const QString &folder : BackupFileManager::systemBackupFolders())
            out << "platform  " << folder << (QFileInfo(folder).isDir() ? "" : "  (missing)") << "\n";
        for (const QString &folder : BackupFileManager::userBackupFolders())
            out << "added     " << folder << (QFileInfo(folder).isDir() ? "" : "  (missing)") << "\n";
        BackupFileManager list;
        list.refresh();
        for (const BackupFileEntityPtr &entity : list.entities())
            out << "backup    " << entity->backupName() << "  " << entity->version() << "  "
                << (entity->isEncrypted() ? "encrypted  " : "") << entity->path() << "\n";
        return 0;
    }
    err << "usage: kovamir-backup-folders list | add DIR | remove DIR\n";
    return 2;
}
