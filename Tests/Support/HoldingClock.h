#pragma once

#include "Foundation/Clock.h"

#include <QThread>

#include <atomic>

// A device-layer clock that lets the first skip delays pass and then holds
// the operation at its next scripted delay while hold is set (until the
// operation's stop flag rises); waiting tells the test the device is held.
class HoldingClock : public Clock
{
public:
    void sleepFor(int, const std::atomic<bool> *stop) override
    {
        if (skip.fetch_sub(1) > 0)
            return;
        while (hold.load() && !(stop && stop->load())) {
            waiting.store(true);
            QThread::msleep(2);
        }
        waiting.store(false);
    }
    std::atomic<int> skip {0};
    std::atomic<bool> hold {false};
    std::atomic<bool> waiting {false};
};
