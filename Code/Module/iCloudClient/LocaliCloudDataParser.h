#pragma once

#include "LocaliCloudDataParserDelegate.h"

#include "Foundation/WeakDelegate.h"

#include <QObject>
#include <QString>

#include <atomic>

// Scans folders of iCloud Drive files on the calling thread: the computer's
// own iCloud Drive folder, and the "iCloud Disk" part of a saved download.
class LocaliCloudDataParser : public QObject
{
    Q_OBJECT
public:
    static LocaliCloudDataParser *shared();

    template<typename T>
    void setDelegate(T *delegate) { m_delegate.set(delegate); }
    void setDelegate(QObject *object, LocaliCloudDataParserDelegate *delegate) { m_delegate.set(object, delegate); }

    // The computer's iCloud Drive folder ("Library/Mobile Documents" in the
    // home folder), read only; reports its files, then the end with 1.
    void startParser();
    // The kind folders "Photo" ... "Other" under "iCloud Disk" of a saved
    // download, each with "Local" and "iCloud"; one report per non-empty
    // subfolder, no end report.
    void startParserBackupWithPath(const QString &path);

    // The kind folders in kind order (0 to 5).
    static QStringList kindFolderNames();

private:
    LocaliCloudDataParser() = default;
    IOSItemList filesIn(const QString &folder, int kind, bool fromAccount) const;

    WeakDelegate<LocaliCloudDataParserDelegate> m_delegate;
    std::atomic<bool> m_running{false};
};
