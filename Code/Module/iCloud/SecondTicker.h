#pragma once

#include <QObject>

#include <functional>

class QTimer;

// The one-second tick of a countdown, paused at first. start() ticks at once
// and then every second until pause(). The application uses a timer; tests
// install a clock they move by hand (setFactoryForTesting).
class SecondTicker : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<SecondTicker *(QObject *parent)>;

    using QObject::QObject;
    virtual void start() = 0;
    virtual void pause() = 0;
    virtual bool isRunning() const = 0;

    // A new ticker for a countdown: the timer unless a test set a factory.
    static SecondTicker *create(QObject *parent);
    static void setFactoryForTesting(Factory factory);

Q_SIGNALS:
    void tick();
};

// Ticks every second on the GUI thread's timer, also while a modal window runs.
class TimerSecondTicker : public SecondTicker
{
    Q_OBJECT
public:
    explicit TimerSecondTicker(QObject *parent = nullptr);
    void start() override;
    void pause() override;
    bool isRunning() const override;

private:
    QTimer *m_timer;
};

// Ticks only when a test moves it on: advance(n) gives n ticks while running.
class ManualSecondTicker : public SecondTicker
{
    Q_OBJECT
public:
    using SecondTicker::SecondTicker;
    void start() override;
    void pause() override { m_running = false; }
    bool isRunning() const override { return m_running; }
    void advance(int seconds);

private:
    bool m_running = false;
};
