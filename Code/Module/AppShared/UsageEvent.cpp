/*
 * Turns a usage category into its name with usageCategoryName and hands it, with the event's own
 * texts, to the log manager's functions. Nothing is kept between calls.
 */
#include "UsageEvent.h"

#include "QKDataAnalysis/VXGALogManager.h"

void UsageEvent::send(UsageCategory category, const QString &action)
{
    VXAsyncGALog(usageCategoryName(category), action);
}

void UsageEvent::send(UsageCategory category, const QString &action, const QString &label)
{
    VXAsyncGALog(usageCategoryName(category), action, label);
}

void UsageEvent::sendOptionalLabel(UsageCategory category, const QString &action, const QString &label)
{
    // An empty label picks the two-argument overload, so the log call gets no label argument
    // instead of an empty one.
    if (label.isEmpty())
        send(category, action);
    else
        send(category, action, label);
}

void UsageEvent::sendNow(UsageCategory category, const QString &action)
{
    VXSyncGALog(usageCategoryName(category), action);
}

void UsageEvent::reportCoreFunction(const QString &text1, const QString &text2, qint64 number,
    UsageCategory category, const QString &action, const QStringList &labels)
{
    AsyncCoreFuncReport(text1, text2, number, usageCategoryName(category), action, labels);
}
