#pragma once

#include <QObject>

#include <deque>
#include <functional>

// Work handed to the GUI thread's event loop a step at a time: each step runs
// in a turn of its own (a zero timer), in order, so the window is drawn and
// answers input between steps. finishNow() runs the steps still queued at
// once, in order; clear() drops them. A step may queue more steps; a step
// that runs finishNow() or clear() ends the run it is part of.
class SlicedSteps : public QObject
{
public:
    using Step = std::function<void()>;

    explicit SlicedSteps(QObject *parent = nullptr);

    void add(Step step);
    void finishNow();
    void clear();
    bool isEmpty() const { return m_steps.empty(); }

private:
    void schedule();
    void runNext();

    std::deque<Step> m_steps;
    bool m_scheduled = false;
    // Counts clear() and finishNow(), so that a turn scheduled before either
    // finds nothing of its run to do.
    quint64 m_run = 0;
};
