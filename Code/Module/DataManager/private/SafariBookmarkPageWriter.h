#pragma once

#include "PageWriter.h"

#include "Sifterkit/IOSBaseItem.h"

#include <QString>

// The Safari bookmark page: one row per bookmark, its address linked when it may be.
class SafariBookmarkPageWriter : public PageWriter
{
public:
    // See PageWriter::Write.
    static qint64 write(const QString &path, const IOSItemList &bookmarks,
        const IOSDataOperation::ProgressHandler &progressHandler);
};

static_assert(PageWriter::implementedBy<SafariBookmarkPageWriter>());
