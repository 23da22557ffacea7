#pragma once

#include "../IOSDataOperation.h"

#include "Sifterkit/IOSBaseItem.h"

#include <QString>

// The reminder page: one row per reminder, its attachments in the last column.
class ReminderPageWriter
{
public:
    ReminderPageWriter() = delete;

    // 0 nothing handed in or the page could not be written, 1 cancelled
    // (even on the last item), 2 all written.
    static qint64 write(const QString &path, const IOSItemList &reminders,
                        const IOSDataOperation::ProgressHandler &progressHandler);
};
