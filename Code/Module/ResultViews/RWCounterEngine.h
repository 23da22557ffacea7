#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QTimer;

// Easing curves: the elapsed fraction t in [0, 1] to the value fraction.
double RWBufferFunctionEaseInOut(double t);
double RWBufferFunctionEaseIn(double t);
double RWBufferFunctionEaseOut(double t);
double RWBufferFunctionLinear(double t);

// Runs a number from a start to an end value over a time, calling a block
// with the current value about thirty times a second on the GUI thread and a
// completion block with the end value at the end.
class RWCounterEngine : public QObject
{
    Q_OBJECT
public:
    // Animation options; any other value keeps the current curve.
    enum : quint64 {
        RWCounterAnimationOptionEaseInOut = 1,
        RWCounterAnimationOptionEaseIn = 2,
        RWCounterAnimationOptionEaseOut = 3,
        RWCounterAnimationOptionLinear = 4,
    };
    using NumberBlock = std::function<void(double value)>;
    using BufferFunction = double (*)(double);
    // Seconds on a monotonic clock.
    using MediaClock = std::function<double()>;

    explicit RWCounterEngine(QObject *parent = nullptr);
    ~RWCounterEngine() override;
    static RWCounterEngine *counterEngine(QObject *parent = nullptr);

    // Starts a run; a block that is not given keeps the block of an earlier run.
    void fromNumber(double starNumber, double endNumber, double durationTime, quint64 animationOptions,
        const NumberBlock &currentNumber, const NumberBlock &completion);
    void setAnimationOptions(quint64 animationOptions);
    void changeNumber();
    double computeNumber() const;
    void cleanTimer();

    bool isRunning() const { return m_timer != nullptr; }
    double starNumber() const { return m_starNumber; }
    void setStarNumber(double value) { m_starNumber = value; }
    double endNumber() const { return m_endNumber; }
    void setEndNumber(double value) { m_endNumber = value; }
    double durationTime() const { return m_durationTime; }
    void setDurationTime(double value) { m_durationTime = value; }
    double lastTime() const { return m_lastTime; }
    void setLastTime(double value) { m_lastTime = value; }
    double progressTime() const { return m_progressTime; }
    void setProgressTime(double value) { m_progressTime = value; }
    NumberBlock currentNumber() const { return m_currentNumber; }
    void setCurrentNumber(const NumberBlock &block) { m_currentNumber = block; }
    NumberBlock completion() const { return m_completion; }
    void setCompletion(const NumberBlock &block) { m_completion = block; }
    BufferFunction currentBufferFunction() const { return m_currentBufferFunction; }
    void setCurrentBufferFunction(BufferFunction function) { m_currentBufferFunction = function; }

    // Tests: the clock ticks read (default: a monotonic clock).
    void setMediaClock(MediaClock clock) { m_clock = std::move(clock); }

private:
    double mediaTime() const;

    QTimer *m_timer = nullptr;
    double m_starNumber = 0;
    double m_endNumber = 0;
    double m_durationTime = 0;
    double m_lastTime = 0;
    double m_progressTime = 0;
    NumberBlock m_currentNumber;
    NumberBlock m_completion;
    BufferFunction m_currentBufferFunction = RWBufferFunctionEaseInOut;
    MediaClock m_clock;
};
