#pragma once

#include "DataManager/UsageCategory.h"

#include <QString>
#include <QStringList>

// Sends the screens' usage events, each named by its category in the one
// table (UsageCategory). The events are recorded only while the network is
// reachable (the recorder checks).
namespace UsageEvent {
// An event with no label.
void send(UsageCategory category, const QString &action);
// An event with the label, even an empty one.
void send(UsageCategory category, const QString &action, const QString &label);
// An event with the label, or with none when the label is empty.
void sendOptionalLabel(UsageCategory category, const QString &action, const QString &label);
// Sent before the call returns (the close event at quit).
void sendNow(UsageCategory category, const QString &action);
// A core-function report: two texts, a number, the category, an action and labels.
void reportCoreFunction(const QString &text1, const QString &text2, qint64 number, UsageCategory category,
    const QString &action, const QStringList &labels);
} // namespace UsageEvent
