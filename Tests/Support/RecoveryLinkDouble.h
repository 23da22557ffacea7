#pragma once

#include "Handsetlink/RecoveryModeLink.h"

#include <QMutex>
#include <QStringList>

#include <functional>

// The bus as libirecovery would see it, set by the test: which devices are
// in recovery or DFU mode, and the commands sent to them.
class RecoveryLinkDouble : public RecoveryModeLink
{
public:
    QList<RecoveryModeDevice> devices() override
    {
        QMutexLocker locker(&m_lock);
        return m_devices;
    }
    int setEnvironment(quint64 ecid, const QString &name, const QString &value) override
    {
        return command(QStringLiteral("setenv %1 %2 %3").arg(ecid).arg(name, value));
    }
    int saveEnvironment(quint64 ecid) override { return command(QStringLiteral("saveenv %1").arg(ecid)); }
    int reboot(quint64 ecid) override
    {
        const int result = command(QStringLiteral("reboot %1").arg(ecid));
        if (result == 0 && onReboot)
            onReboot();
        return result;
    }

    void setDevices(const QList<RecoveryModeDevice> &devices)
    {
        QMutexLocker locker(&m_lock);
        m_devices = devices;
    }
    QStringList commands() const
    {
        QMutexLocker locker(&m_lock);
        return m_commands;
    }
    // The command starting with this word answers error (-1 as libirecovery's IRECV_E_NO_DEVICE).
    void failOn(const QString &word)
    {
        QMutexLocker locker(&m_lock);
        m_failing = word;
    }
    std::function<void()> onReboot; // the device restarts (called on the caller's thread)

private:
    int command(const QString &text)
    {
        QMutexLocker locker(&m_lock);
        m_commands << text;
        return !m_failing.isEmpty() && text.startsWith(m_failing) ? -1 : 0;
    }
    mutable QMutex m_lock;
    QList<RecoveryModeDevice> m_devices;
    QStringList m_commands;
    QString m_failing;
};
