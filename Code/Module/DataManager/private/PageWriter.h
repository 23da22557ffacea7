#pragma once

#include "../IOSDataOperation.h"

#include "Sifterkit/IOSBaseItem.h"

#include <QString>

#include <type_traits>

// The one interface of this folder's page writers (calendar, contacts, notes,
// reminders, Safari bookmarks and history): a writer derives from PageWriter
// and has one static write step of the shape Write, which a model calls as
// XPageWriter::write(path, items, progressHandler). Each writer builds its
// page through HtmlBase.
class PageWriter
{
public:
    PageWriter() = delete;

    // Writes the page of the items below the export folder path
    // ("<path>/<title>/HTML/<page>.html" and the media folder beside it),
    // calling progressHandler once per item. Answers 0 when nothing was handed
    // in or the page could not be written, 1 when cancelled (even on the last
    // item), 2 when all was written.
    using Write = qint64 (*)(const QString &path, const IOSItemList &items,
                             const IOSDataOperation::ProgressHandler &progressHandler);

    // Holds when Writer is a page writer with the one write step.
    template <typename Writer>
    static constexpr bool implementedBy()
    {
        return std::is_base_of_v<PageWriter, Writer> && std::is_same_v<decltype(&Writer::write), Write>;
    }
};
