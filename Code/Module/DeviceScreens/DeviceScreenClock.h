#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

// The clock the connection screens wait on (the recovery-mode exit's waits).
// The real clock runs single-shot timers on the GUI thread; tests install
// ManualScreenClock and move time on themselves. GUI thread only.
class DeviceScreenClock
{
public:
    virtual ~DeviceScreenClock() = default;
    // Runs action after msecs on the GUI thread, unless context is destroyed first.
    virtual void singleShot(int msecs, QObject *context, std::function<void()> action);

    // The clock in use (never null); nullptr installs the real clock.
    static std::shared_ptr<DeviceScreenClock> current();
    static void setCurrent(std::shared_ptr<DeviceScreenClock> clock);
};

// A clock that moves only when told: advance() runs, in time order, every
// action that falls due, also those scheduled while it advances.
class ManualScreenClock : public DeviceScreenClock
{
public:
    void singleShot(int msecs, QObject *context, std::function<void()> action) override;
    void advance(int msecs);
    qint64 now() const { return m_now; }
    // Actions not yet run whose context still exists.
    int pendingCount() const;

private:
    struct Pending
    {
        qint64 due = 0;
        quint64 order = 0;
        QPointer<QObject> context;
        std::function<void()> action;
    };
    qint64 m_now = 0;
    quint64 m_order = 0;
    QList<Pending> m_pending;
};
