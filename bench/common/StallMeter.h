#pragma once

// The longest time the GUI thread went without turning its event loop, as the
// window benches report it: a 1 ms timer beats on the GUI thread, and the
// longest gap between two beats is the longest stall. Work the bench itself
// runs between two turns of the loop counts too (a scroll step done in one
// call), as it would for a user's input.
//
// On a shared, loaded machine a gap also holds time the GUI thread was not
// running at all, so each gap is measured twice: by the wall clock and by the
// GUI thread's own processor time. The longest gap by either is kept with the
// other figure of the same gap.
//
// Header only, for every bench: add ${CMAKE_SOURCE_DIR}/bench/common to the
// bench's include directories.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <ctime>

class StallMeter : public QObject
{
public:
    explicit StallMeter(QObject *parent = nullptr)
        : QObject(parent)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] { beat(); });
    }

    // Starts measuring afresh (from now: the first gap ends at the first beat).
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuNs();
        m_longest = m_longestCpuOfIt = m_longestEnd = 0;
        m_longestCpu = m_longestCpuWall = m_longestCpuEnd = 0;
        m_over50 = 0;
        m_beats = 0;
        m_timer.start();
    }
    // Stops; the time since the last beat counts as a gap.
    void stop()
    {
        if (m_timer.isActive())
            beat();
        m_timer.stop();
    }

    // The longest gap by the wall clock, and the GUI thread's processor time in it.
    double longestMs() const { return double(m_longest) / 1e6; }
    double longestCpuOfItMs() const { return double(m_longestCpuOfIt) / 1e6; }
    // When the longest gap ended, in ms since start().
    double longestEndMs() const { return double(m_longestEnd) / 1e6; }
    // The gap with the most GUI-thread processor time, and its wall-clock length.
    double longestCpuMs() const { return double(m_longestCpu) / 1e6; }
    double longestCpuWallMs() const { return double(m_longestCpuWall) / 1e6; }
    double longestCpuEndMs() const { return double(m_longestCpuEnd) / 1e6; }
    // Gaps longer than 50 ms by the wall clock.
    qint64 over50() const { return m_over50; }
    qint64 beats() const { return m_beats; }

    // "61.2 ms (GUI thread busy 12.0 ms of it; busiest gap 30.1 ms of 33.0 ms)"
    QString summary() const
    {
        return QStringLiteral("%1 ms (GUI thread busy %2 ms of it; busiest gap %3 ms of %4 ms)")
            .arg(longestMs(), 0, 'f', 1)
            .arg(longestCpuOfItMs(), 0, 'f', 1)
            .arg(longestCpuMs(), 0, 'f', 1)
            .arg(longestCpuWallMs(), 0, 'f', 1);
    }

private:
    static qint64 threadCpuNs()
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }

    void beat()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        const qint64 gap = now - m_last;
        const qint64 busy = cpu - m_lastCpu;
        if (gap > m_longest) {
            m_longest = gap;
            m_longestCpuOfIt = busy;
            m_longestEnd = now;
        }
        if (busy > m_longestCpu) {
            m_longestCpu = busy;
            m_longestCpuWall = gap;
            m_longestCpuEnd = now;
        }
        if (gap > 50'000'000)
            ++m_over50;
        m_last = now;
        m_lastCpu = cpu;
        ++m_beats;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_lastCpu = 0;
    qint64 m_longest = 0;
    qint64 m_longestCpuOfIt = 0;
    qint64 m_longestEnd = 0;
    qint64 m_longestCpu = 0;
    qint64 m_longestCpuWall = 0;
    qint64 m_longestCpuEnd = 0;
    qint64 m_over50 = 0;
    qint64 m_beats = 0;
};
