#pragma once

#include "IOSDataOperation.h"

#include "Sifterkit/IOSBaseItem.h"
#include "Sifterkit/IOSDataType.h"

#include <QString>

class HtmlBase;

// Writes the selected chat sessions of one chat data type into one HTML page
// with a media folder beside it (icons and copies of the attachment files).
// Sessions come as a list of sessions, or, for the account chat types, as a
// list of accounts whose selectedItems are the sessions. Class operations
// only; no state between calls. Runs on the export thread.
class MessagesRecvToHtmlObj
{
public:
    MessagesRecvToHtmlObj() = delete;

    // Writes <path>/<title>/HTML/<title>.html. recvResult: 0 nothing written,
    // 1 part written, 2 every session written. An empty list writes nothing.
    static void recoverData(const IOSItemList &items, const QString &path, IOSDataType type,
        const IOSDataOperation::ProgressHandler &progressHandler, quint64 &recvResult);

    struct SessionListResult
    {
        qint64 written = 0;
        bool cancelled = false;
    };
    // Appends the headings and messages of the sessions to the page and copies
    // their files into mediaPath; calls progressHandler(1, 0) after each
    // session and stops when it answers yes.
    static SessionListResult writeSessionTohtml(HtmlBase &html, const IOSItemList &sessions,
        const QString &mediaPath, const IOSDataOperation::ProgressHandler &progressHandler);

    // The localized page title of a chat data type; empty for other types.
    static QString titleForType(IOSDataType type);
    // The style block of the page.
    static QString styleBlock();
};
