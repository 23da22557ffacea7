#pragma once

#include "Skyvault/iCloudMgr.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

// Every folder of the user below one temporary root, the account store in
// it, and the log written there.
struct ICloudTestEnv
{
    QTemporaryDir root;
    QString store;
    QString logs;

    ICloudTestEnv()
    {
        StandardPaths::setRootForTesting(root.path());
        store = root.filePath(QStringLiteral("store"));
        logs = root.filePath(QStringLiteral("logs"));
        QDir().mkpath(store);
        QDir().mkpath(logs);
        QDir().mkpath(root.filePath(QStringLiteral("Tmp")));
        UserDefaults::setStoreFileForTesting(root.filePath(QStringLiteral("defaults.ini")));
        UserDefaults::standard().setObject(store, QString::fromLatin1(kiCloudAccountStoreKey));
        VXLog::shared()->setLogPath(logs);
    }
    ~ICloudTestEnv() { StandardPaths::setRootForTesting(QString()); }

    // Everything written below the root, the log included, as one text.
    QByteArray everythingWritten() const
    {
        VXLog::shared()->flush();
        QByteArray all;
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }
};
