#pragma once

#include "Foundation/Clock.h"
#include "Foundation/WeakDelegate.h"

#include <QMutex>
#include <QObject>

#include <memory>

class QTimer;
class ProgressManager;

// Reports of a progress manager, always on the GUI thread.
class ProgressManagerDelegate
{
public:
    virtual ~ProgressManagerDelegate() = default;
    // fraction 0 to 1; never goes back between start() and stop().
    virtual void progressManagerProgressDidChanged(ProgressManager *manager, double progress) = 0;
    // Seconds left, or -1 while they cannot be told yet; only while
    // showRemainingTime() is on.
    virtual void progressManagerRemainingTimeDidChanged(ProgressManager *manager, double seconds)
    {
        Q_UNUSED(manager);
        Q_UNUSED(seconds);
    }
};

// Posted by a long operation that pauses or resumes its work (any sender):
// every running manager pauses or resumes its clock.
inline const char *const ProgressManagerPauseNotification = "ProgressManagerPauseNotification";
inline const char *const ProgressManagerResumeNotification = "ProgressManagerResumeNotification";

// Turns an estimated duration and the fractions the work reports into a
// smoothly moving progress and a remaining time.
//
// Shown progress: the larger of the last fed fraction and a time curve of the
// active (not paused) time over the estimate, the curve allowed to run ahead
// of the fed fraction by at most lead(level). It never goes back, and it stays
// at most 0.99 until a fraction of 1 is fed. Remaining seconds at level -2:
// active time x (1 - shown) / shown (the estimate itself before anything
// shows). At other levels the estimate is a guess: the remaining seconds come
// from the work done alone, active time x (1 - fed) / fed, once at least
// MinWorkForEstimate is done and MinSecondsForEstimate have passed; -1 before.
//
// Level: how far the time curve may run ahead of the fed fractions. 0 (and
// above): 0.25; -1: 0.5; -2 and below: without limit (the estimate was worked
// out from the size of the data and is trusted).
//
// Threads: the manager lives on the GUI thread and reports there, every
// reportInterval() while running. Every setter, update(), start(), stop(),
// pause() and resume() may be called from any thread.
class ProgressManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultEstimatedTime = 300;
    static constexpr double HeldCeiling = 0.99;
    static constexpr double MinWorkForEstimate = 0.05;
    static constexpr double MinSecondsForEstimate = 3.0;

    explicit ProgressManager(QObject *parent = nullptr);
    ~ProgressManager() override;

    template <typename T> void setDelegate(T *delegate)
    {
        QMutexLocker lock(&m_mutex);
        m_delegate.set(delegate);
    }
    void setDelegate(std::nullptr_t);

    // Seconds; values of 0 or less fall back to DefaultEstimatedTime.
    void setEstimatedTime(qint64 seconds);
    qint64 estimatedTime() const;
    void setLevel(int level);
    int level() const;
    // Default on.
    void setShowRemainingTime(bool show);
    bool showRemainingTime() const;

    // Begins a run from 0; a pause requested before start() makes it begin
    // paused. A second start() restarts.
    void start();
    // Ends the run; nothing is reported after it.
    void stop();
    void pause();
    void resume();
    // Fraction of the work done, 0 to 1 (values outside are clamped; a
    // smaller value than before is ignored).
    void update(double fraction);

    bool isRunning() const;
    bool isPaused() const;
    // The progress last worked out (what the last report carried).
    double progress() const;
    double remainingTime() const;

    // The report period (default 250 ms) and the clock the time estimate
    // reads (default, and nullptr: the real clock), for tests.
    void setReportInterval(int msecs);
    int reportInterval() const;
    void setClock(std::shared_ptr<Clock> clock);
    // Works out and reports at once (GUI thread).
    void reportNow();

    // The time curve: 0 at 0, the elapsed share itself up to 0.9, then slowing
    // towards 0.99.
    static double timeCurve(double elapsedShare);
    static double leadForLevel(int level);

private:
    qint64 now() const;
    qint64 activeMsecsLocked(qint64 at) const;
    void startTimerOnMain();
    void stopTimerOnMain();
    void onPauseNotification();
    void onResumeNotification();

    mutable QMutex m_mutex;
    WeakDelegate<ProgressManagerDelegate> m_delegate;
    std::shared_ptr<Clock> m_clock;
    QTimer *m_timer = nullptr;
    qint64 m_estimated = DefaultEstimatedTime;
    int m_level = 0;
    bool m_showRemainingTime = true;
    bool m_running = false;
    bool m_paused = false;
    quint64 m_generation = 0;
    qint64 m_startedAt = 0;
    qint64 m_pausedAt = 0;
    qint64 m_pausedTotal = 0;
    double m_fed = 0;
    double m_shown = 0;
    double m_remaining = 0;
    double m_lastReportedProgress = -1;
    double m_lastReportedRemaining = -1;
    int m_interval = 250;
};
