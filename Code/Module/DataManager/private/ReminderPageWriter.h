#pragma once

#include "PageWriter.h"

#include "Sifterkit/IOSBaseItem.h"

#include <QString>

// The reminder page: one row per reminder, its attachments in the last column.
class ReminderPageWriter : public PageWriter
{
public:
    // See PageWriter::Write.
    static qint64 write(const QString &path, const IOSItemList &reminders,
        const IOSDataOperation::ProgressHandler &progressHandler);
};

static_assert(PageWriter::implementedBy<ReminderPageWriter>());
