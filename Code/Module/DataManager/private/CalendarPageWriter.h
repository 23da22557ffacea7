#pragma once

#include "PageWriter.h"

#include "Sifterkit/IOSBaseItem.h"

#include <QString>

// The calendar page: "<export>/<Calendar>/HTML/Calendar.html", one row per
// event with its attachments copied into the media folder beside it.
class CalendarPageWriter : public PageWriter
{
public:
    // See PageWriter::Write.
    static qint64 write(const QString &path, const IOSItemList &events,
        const IOSDataOperation::ProgressHandler &progressHandler);
};

static_assert(PageWriter::implementedBy<CalendarPageWriter>());
