#pragma once

#include "../IOSDataOperation.h"

#include "Sifterkit/IOSBaseItem.h"

#include <QString>

#include <type_traits>

// The one interface of this folder's page writers: calendar, contacts, notes,
// reminders, Safari bookmarks and history, WeChat contacts, and the call pages
// (call history, FaceTime, Viber calls). A writer derives from PageWriter and
// has one static write step, which its model calls:
// - a writer of one page has the shape Write:
//   XPageWriter::write(path, items, progressHandler);
// - a writer serving several pages of one form declares a Layout (what those
//   pages differ in: names, attributes, columns) and has the shape
//   WriteWithLayout<Layout>: XPageWriter::write(path, items, layout,
//   progressHandler), as the call page writer for the call history, FaceTime
//   and Viber call pages.
// Each writer builds its page through HtmlBase. The chat page writer
// MessagesRecvToHtmlObj stays a public class of its own: the chat models,
// tests and tools call its recoverData(items, path, type, progressHandler,
// recvResult), which answers through a result slot.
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
    // Write for the page the layout describes.
    template <typename Layout>
    using WriteWithLayout = qint64 (*)(const QString &path, const IOSItemList &items, const Layout &layout,
        const IOSDataOperation::ProgressHandler &progressHandler);

    // Holds when Writer is a page writer with the one write step: of the shape
    // WriteWithLayout<Writer::Layout> when it declares a Layout, else Write.
    template <typename Writer> static constexpr bool implementedBy()
    {
        if constexpr (!std::is_base_of_v<PageWriter, Writer>)
            return false;
        else if constexpr (requires { typename Writer::Layout; })
            return std::is_same_v<decltype(&Writer::write), WriteWithLayout<typename Writer::Layout>>;
        else
            return std::is_same_v<decltype(&Writer::write), Write>;
    }
};
