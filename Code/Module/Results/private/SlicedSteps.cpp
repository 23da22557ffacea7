#include "SlicedSteps.h"

#include <QTimer>

SlicedSteps::SlicedSteps(QObject *parent)
    : QObject(parent)
{ }

void SlicedSteps::add(Step step)
{
    if (!step)
        return;
    m_steps.push_back(std::move(step));
    schedule();
}

void SlicedSteps::schedule()
{
    if (m_scheduled || m_steps.empty())
        return;
    m_scheduled = true;
    // A zero timer, not a posted call: the turn after it also delivers the
    // paints and input that came meanwhile.
    QTimer::singleShot(0, this, [this, run = m_run] {
        if (run != m_run)
            return;
        m_scheduled = false;
        runNext();
    });
}

void SlicedSteps::runNext()
{
    if (m_steps.empty())
        return;
    Step step = std::move(m_steps.front());
    m_steps.pop_front();
    step();
    schedule();
}

void SlicedSteps::finishNow()
{
    ++m_run;
    m_scheduled = false;
    // Steps queued by the steps run here run here too.
    while (!m_steps.empty()) {
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        step();
    }
}

void SlicedSteps::clear()
{
    ++m_run;
    m_scheduled = false;
    m_steps.clear();
}
