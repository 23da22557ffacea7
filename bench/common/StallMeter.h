#pragma once

// The longest time the GUI thread went without turning its event loop, as the
// window benches report it: a 1 ms timer beats on the GUI thread, and the
// longest gap between two beats is the longest stall. Work the bench itself
// runs between two turns of the loop counts too (a scroll step done in one
// call), as it would for a user's input.
//
// Header only, for every bench: add ${CMAKE_SOURCE_DIR}/bench/common to the
// bench's include directories.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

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
        m_longest = 0;
        m_longestEnd = 0;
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

    double longestMs() const { return double(m_longest) / 1e6; }
    // When the longest gap ended, in ms since start().
    double longestEndMs() const { return double(m_longestEnd) / 1e6; }
    // Gaps longer than 50 ms.
    qint64 over50() const { return m_over50; }
    qint64 beats() const { return m_beats; }

private:
    void beat()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 gap = now - m_last;
        if (gap > m_longest) {
            m_longest = gap;
            m_longestEnd = now;
        }
        if (gap > 50'000'000)
            ++m_over50;
        m_last = now;
        ++m_beats;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestEnd = 0;
    qint64 m_over50 = 0;
    qint64 m_beats = 0;
};
