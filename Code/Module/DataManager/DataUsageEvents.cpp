/*
 * Keeps one process-wide sink behind a mutex and forwards usage events to it.
 */
#include "DataUsageEvents.h"

#include <mutex>

namespace {
std::mutex g_mutex;
DataUsageEvents::Sink g_sink;
} // namespace

void DataUsageEvents::setSink(Sink sink)
{
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

void DataUsageEvents::send(UsageCategory category, const QString &action, const QString &label)
{
    Sink sink;
    {
        // Copied under the lock but called after it is released, so a sink may itself call send or
        // setSink without deadlock.
        std::lock_guard lock(g_mutex);
        sink = g_sink;
    }
    if (sink)
        sink(category, action, label);
}
