#pragma once

#include "PageWriter.h"

#include "Sifterkit/IOSBaseItem.h"

#include <QString>

// The note page: one row per note, its text runs and attachments in order.
class NotePageWriter : public PageWriter
{
public:
    // See PageWriter::Write.
    static qint64 write(const QString &path, const IOSItemList &notes,
        const IOSDataOperation::ProgressHandler &progressHandler);
};

static_assert(PageWriter::implementedBy<NotePageWriter>());
