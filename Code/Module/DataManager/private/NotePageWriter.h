#pragma once

#include "../IOSDataOperation.h"

#include "Sifterkit/IOSBaseItem.h"

#include <QString>

// The note page: one row per note, its text runs and attachments in order.
class NotePageWriter
{
public:
    NotePageWriter() = delete;

    // 0 nothing handed in or the page could not be written, 1 cancelled
    // (even on the last item), 2 all written.
    static qint64 write(const QString &path, const IOSItemList &notes,
                        const IOSDataOperation::ProgressHandler &progressHandler);
};
