#include "IOSBackupManager.h"

#include "VXLog.h"

#include <QCoreApplication>

IOSBackupManager *IOSBackupManager::shareManager()
{
    static IOSBackupManager *instance = [] {
        auto *manager = new IOSBackupManager;
        if (QCoreApplication *app = QCoreApplication::instance(); app && manager->thread() != app->thread())
            manager->moveToThread(app->thread());
        return manager;
    }();
    return instance;
}

IOSBackupManagerDelegate *IOSBackupManager::delegate() const
{
    QMutexLocker locker(&m_delegateLock);
    return m_delegate.get();
}

void IOSBackupManager::stopBackUp()
{
    if (!m_running.load())
        return;
    m_stopRequested.store(true);
    VXLog::shared()->writeData(QStringLiteral(">>> stopBackUp"));
}
