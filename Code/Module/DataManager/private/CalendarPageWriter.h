#pragma once

#include "../IOSDataOperation.h"

#include "Sifterkit/IOSBaseItem.h"

#include <QString>

// The calendar page: "<export>/<Calendar>/HTML/Calendar.html", one row per
// event with its attachments copied into the media folder beside it.
class CalendarPageWriter
{
public:
    CalendarPageWriter() = delete;

    // 0 nothing handed in or the page could not be written, 1 cancelled
    // (even on the last item), 2 all written.
    static qint64 write(const QString &path, const IOSItemList &events,
                        const IOSDataOperation::ProgressHandler &progressHandler);
};
