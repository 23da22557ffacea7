#pragma once

#include <QMutex>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class FixSystemViewController;
class Clock;

// The background half of one repair run: the firmware check, the unpacking
// and the restore loop, on one thread of the pool. It reaches its screen only
// through post(), which runs on the GUI thread and does nothing once the
// screen is gone; the run itself goes on to its end.
struct FixRun
{
    FixRun(FixSystemViewController *controller, const QString &identify, const QString &productType,
        const QString &firmwarePath, bool imported);

    // Check, unpack, then the restore loop (or the guide sheet when the
    // device has gone). Background thread.
    void start(bool deep);
    // Up to three restore attempts with the firmware unpacked in folder;
    // removes the folder at the end. Background thread.
    void restoreLoop(const QString &folder, bool deep);
    // The state of the device being repaired: the connected device with its
    // identify, 0 when there is none. Any thread.
    qint32 deviceState() const;
    QString folder() const;
    // Removes an unpack folder on the pool and lets its name be reused.
    static void removeFolder(const QString &folder);

    QPointer<FixSystemViewController> controller; // read on the GUI thread only
    const QString identify;
    const QString productType;
    const QString firmwarePath;
    const bool imported; // chosen by the user rather than downloaded from the catalogue
    const std::shared_ptr<Clock> clock;
    std::atomic<bool> removed {false};

private:
    bool checkFirmware();
    QString unzipFirmware();
    bool setDeviceIntoRecoveryMode();
    int runProgressPipe(int attempt);
    void post(std::function<void(FixSystemViewController *)> fn);
    void event(const QString &action, const QString &label = QString());

    mutable QMutex m_lock;
    QString m_folder;
};
