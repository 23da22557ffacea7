#pragma once

#include "UsageCategory.h"

#include <QString>

#include <functional>

// The data layer records no usage events itself (it links no analytics):
// the shell hands it the sink at start-up. Without one, events are dropped.
namespace DataUsageEvents {
using Sink = std::function<void(UsageCategory category, const QString &action, const QString &label)>;
void setSink(Sink sink);
void send(UsageCategory category, const QString &action, const QString &label);
} // namespace DataUsageEvents
