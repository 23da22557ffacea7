#pragma once

#include "../IOSDataOperation.h"

#include "Sifterkit/IOSBaseItem.h"

#include <QString>

// The Safari history page: one row per visit, its address linked when it may be.
class SafariHistoryPageWriter
{
public:
    SafariHistoryPageWriter() = delete;

    // 0 nothing handed in or the page could not be written, 1 cancelled
    // (even on the last item), 2 all written.
    static qint64 write(const QString &path, const IOSItemList &visits,
                        const IOSDataOperation::ProgressHandler &progressHandler);
};
