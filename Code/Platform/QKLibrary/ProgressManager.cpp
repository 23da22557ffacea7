/*
 * Blends the fractions fed by the work with a curve of elapsed time into a progress that does not
 * go back within a run, and works out the seconds left. start() resets the run and has the timer
 * started on the main thread; at each tick reportNow computes both numbers under m_mutex and calls
 * the delegate with the mutex released. update(), pause() and resume() just change stored state,
 * which the next tick picks up. m_generation goes up in start() and stop(), so a report under way
 * can tell that its run has ended.
 */
#include "ProgressManager.h"

#include "Foundation/Dispatch.h"
#include "Foundation/NotificationCenter.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

ProgressManager::ProgressManager(QObject *parent)
    : QObject(parent)
    , m_clock(std::make_shared<Clock>())
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(m_interval);
    connect(m_timer, &QTimer::timeout, this, &ProgressManager::reportNow);
    auto *center = NotificationCenter::defaultCenter();
    center->addObserver(this, QString::fromLatin1(ProgressManagerPauseNotification),
        [this](const Notification &) { onPauseNotification(); });
    center->addObserver(this, QString::fromLatin1(ProgressManagerResumeNotification),
        [this](const Notification &) { onResumeNotification(); });
}

ProgressManager::~ProgressManager()
{
    // The observer lambdas hold a plain this, so they must be gone before the object is.
    NotificationCenter::defaultCenter()->removeObserver(this);
}

void ProgressManager::setDelegate(std::nullptr_t)
{
    QMutexLocker lock(&m_mutex);
    m_delegate.clear();
}

void ProgressManager::setEstimatedTime(qint64 seconds)
{
    QMutexLocker lock(&m_mutex);
    // reportNow divides by the estimate, so it has to stay above 0.
    m_estimated = seconds > 0 ? seconds : DefaultEstimatedTime;
}

qint64 ProgressManager::estimatedTime() const
{
    QMutexLocker lock(&m_mutex);
    return m_estimated;
}

void ProgressManager::setLevel(int level)
{
    QMutexLocker lock(&m_mutex);
    m_level = level;
}

int ProgressManager::level() const
{
    QMutexLocker lock(&m_mutex);
    return m_level;
}

void ProgressManager::setShowRemainingTime(bool show)
{
    QMutexLocker lock(&m_mutex);
    m_showRemainingTime = show;
}

bool ProgressManager::showRemainingTime() const
{
    QMutexLocker lock(&m_mutex);
    return m_showRemainingTime;
}

qint64 ProgressManager::now() const
{
    // Does not lock: the callers already hold m_mutex, which also guards m_clock against
    // setClock().
    return m_clock->now();
}

qint64 ProgressManager::activeMsecsLocked(qint64 at) const
{
    if (!m_running)
        return 0;
    // While paused the time stands still at m_pausedAt. Started at 1000 with 2000 ms of finished
    // pauses, a reading at 10000 gives 10000 - 1000 - 2000 = 7000 ms. The floor of 0 covers a
    // clock that steps back.
    const qint64 end = m_paused ? m_pausedAt : at;
    return std::max<qint64>(0, end - m_startedAt - m_pausedTotal);
}

void ProgressManager::start()
{
    {
        QMutexLocker lock(&m_mutex);
        const qint64 t = now();
        // m_paused is left as it is, which is how a pause made before the start takes effect.
        ++m_generation;
        m_running = true;
        m_startedAt = t;
        m_pausedTotal = 0;
        // A pause asked for before the start holds the clock from the start.
        m_pausedAt = t;
        m_fed = 0;
        m_shown = 0;
        m_remaining = double(m_estimated);
        m_lastReportedProgress = -1;
        // -1 is a report of its own (time not known yet): nothing was reported.
        m_lastReportedRemaining = std::numeric_limits<double>::quiet_NaN();
    }
    startTimerOnMain();
}

void ProgressManager::stop()
{
    {
        QMutexLocker lock(&m_mutex);
        ++m_generation;
        m_running = false;
        m_paused = false;
    }
    stopTimerOnMain();
}

void ProgressManager::pause()
{
    QMutexLocker lock(&m_mutex);
    if (m_paused)
        return;
    m_paused = true;
    m_pausedAt = now();
}

void ProgressManager::resume()
{
    QMutexLocker lock(&m_mutex);
    if (!m_paused)
        return;
    m_paused = false;
    // Without a run there is no time to correct; start() sets the total to 0 anyway.
    if (m_running)
        m_pausedTotal += std::max<qint64>(0, now() - m_pausedAt);
}

void ProgressManager::onPauseNotification()
{
    // The notification reaches idle managers as well; without this check it would make their next
    // run begin paused.
    if (isRunning())
        pause();
}

void ProgressManager::onResumeNotification()
{
    if (isRunning())
        resume();
}

void ProgressManager::update(double fraction)
{
    if (std::isnan(fraction))
        return;
    QMutexLocker lock(&m_mutex);
    // Taking the larger value means that reports arriving out of order from several threads cannot
    // pull the fraction back.
    m_fed = std::max(m_fed, std::clamp(fraction, 0.0, 1.0));
}

bool ProgressManager::isRunning() const
{
    QMutexLocker lock(&m_mutex);
    return m_running;
}

bool ProgressManager::isPaused() const
{
    QMutexLocker lock(&m_mutex);
    return m_paused;
}

double ProgressManager::progress() const
{
    QMutexLocker lock(&m_mutex);
    return m_shown;
}

double ProgressManager::remainingTime() const
{
    QMutexLocker lock(&m_mutex);
    return m_remaining;
}

void ProgressManager::setReportInterval(int msecs)
{
    const int interval = std::max(10, msecs);
    {
        QMutexLocker lock(&m_mutex);
        m_interval = interval;
    }
    // A QTimer may only be changed on its own thread, hence the detour. The floor of 10 ms keeps
    // the timer from spinning.
    Dispatch::onMain(this, [this, interval] { m_timer->setInterval(interval); });
}

int ProgressManager::reportInterval() const
{
    QMutexLocker lock(&m_mutex);
    return m_interval;
}

void ProgressManager::setClock(std::shared_ptr<Clock> clock)
{
    QMutexLocker lock(&m_mutex);
    m_clock = clock ? std::move(clock) : std::make_shared<Clock>();
}

double ProgressManager::timeCurve(double share)
{
    if (share <= 0)
        return 0;
    if (share <= 0.9)
        return share;
    // Joins the straight part without a jump: at 0.9 it gives 0.99 - 0.09 = 0.9. At 1.8, twice
    // that share, it gives about 0.957, and it approaches 0.99 without passing it.
    return HeldCeiling - 0.09 * std::exp(-(share - 0.9) / 0.9);
}

double ProgressManager::leadForLevel(int level)
{
    // The curve stays below 1, so a lead of 1.0 is no limit at all.
    if (level <= -2)
        return 1.0;
    if (level == -1)
        return 0.5;
    return 0.25;
}

void ProgressManager::startTimerOnMain()
{
    Dispatch::onMain(this, [this] {
        // The state is checked again because stop() may have come from another thread before this
        // runs. The report at once shows the start without waiting for a full interval.
        if (isRunning()) {
            m_timer->start();
            reportNow();
        }
    });
}

void ProgressManager::stopTimerOnMain()
{
    Dispatch::onMain(this, [this] {
        // A start() that came in the meantime keeps the timer going.
        if (!isRunning())
            m_timer->stop();
    });
}

void ProgressManager::reportNow()
{
    double progress = 0;
    double remaining = 0;
    bool sendProgress = false;
    bool sendRemaining = false;
    ProgressManagerDelegate *delegate = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_running)
            return;
        const double active = double(activeMsecsLocked(now())) / 1000.0;
        const double estimate = double(m_estimated);
        double target;
        if (m_fed >= 1.0) {
            target = 1.0;
        } else {
            // With an estimate of 300 s at level 0 and nothing fed, 150 active seconds give a
            // curve of 0.5, but the lead holds it at 0.25. With 0.4 fed the limit is 0.65, so 0.5
            // is shown.
            const double byTime = std::min(timeCurve(active / estimate), m_fed + leadForLevel(m_level));
            target = std::min(HeldCeiling, std::max(m_fed, byTime));
        }
        // Raising the estimate or the level during a run can lower the target; the shown value
        // then waits until the target catches up.
        m_shown = std::max(m_shown, target);
        // At level 0, a fed fraction of 0.1 after 60 s gives 60 * 0.9 / 0.1 = 540 s left.
        if (m_shown >= 1.0)
            m_remaining = 0;
        else if (m_level <= -2)
            // An estimate worked out from the data's size is trusted.
            m_remaining = m_shown > 0 && active > 0 ? active * (1.0 - m_shown) / m_shown
                                                    : std::max(0.0, estimate - active);
        else if (m_fed >= MinWorkForEstimate && active >= MinSecondsForEstimate)
            // Otherwise only the work done tells the time left, once there is
            // enough of it; the time curve is a guess.
            m_remaining = active * (1.0 - m_fed) / m_fed;
        else
            m_remaining = -1;
        progress = m_shown;
        remaining = m_remaining;
        // After start() the last values are -1 and NaN, which differ from whatever is computed, so
        // the first report is sent. Later a change from 12.9 to 12.1 s is held back and one from
        // 12.1 to 11.9 s is sent.
        sendProgress = progress != m_lastReportedProgress;
        // Remaining time in whole seconds: report when the shown number changes.
        sendRemaining = m_showRemainingTime
            && (std::floor(remaining) != std::floor(m_lastReportedRemaining)
                || (remaining < 0) != (m_lastReportedRemaining < 0));
        if (sendProgress)
            m_lastReportedProgress = progress;
        if (sendRemaining)
            m_lastReportedRemaining = remaining;
        delegate = m_delegate.get();
    }
    if (!delegate)
        return;
    const quint64 generation = [this] {
        QMutexLocker lock(&m_mutex);
        return m_generation;
    }();
    // Called without the mutex, since a delegate that calls stop() or progress() from here would
    // otherwise lock it twice and hang.
    if (sendProgress)
        delegate->progressManagerProgressDidChanged(this, progress);
    // The delegate may have stopped or restarted the manager from its report.
    {
        QMutexLocker lock(&m_mutex);
        // A restart leaves m_running true, so only the generation reveals it; the old run's
        // remaining time is then dropped.
        if (m_generation != generation || !m_running)
            return;
        // Fetched again because the first call may have replaced or cleared the delegate.
        delegate = m_delegate.get();
    }
    if (sendRemaining && delegate)
        delegate->progressManagerRemainingTimeDidChanged(this, remaining);
}
