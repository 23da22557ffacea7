#pragma once

#include "PageWriter.h"

#include "Sifterkit/IOSBaseItem.h"

#include <QString>

// The Safari history page: one row per visit, its address linked when it may be.
class SafariHistoryPageWriter : public PageWriter
{
public:
    // See PageWriter::Write.
    static qint64 write(const QString &path, const IOSItemList &visits,
        const IOSDataOperation::ProgressHandler &progressHandler);
};

static_assert(PageWriter::implementedBy<SafariHistoryPageWriter>());
