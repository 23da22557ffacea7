#pragma once

#include "IOSBaseModel.h"
#include "IOSDataOperation.h"

// The notes a scan found: searched by state, title, date text and body,
// ordered newest first, and exported as one HTML page with each note's body
// written with its attachments in place. Progress is one unit per note.
class IOSNoteModel : public IOSBaseModel, public IOSDataOperation
{
    Q_OBJECT
public:
    explicit IOSNoteModel(IOSDataType type = IOSDataTypeNote, QObject *parent = nullptr);

    qint64 totalSize() const override;
    void searchWithCondition(
        const SearchCondition &condition, const std::function<void()> &completion) override;
    // Newest modification first; notes without a date after every dated one.
    IOSItemList sortItems(const IOSItemList &items) const override;
    void exportToLocal(const QString &path, quint64 type, const ProgressHandler &progressHandler,
        const CompletionHandler &completionHandler) override;

    // Text test of one note: title as stored, date text, whole body, then the
    // text runs of the body (attachment names are not searched).
    bool _note(const IOSBaseItemPtr &item, const QString &text) const;
    // Whether one text run of the note's body contains text.
    static bool _searchNoteContents(const IOSBaseItemPtr &item, const QString &text);

    // The page writer: 0 when nothing was handed in or the page could not be
    // written, 1 after a cancel, else 2.
    qint64 _recvHtml(const QString &path, const IOSItemList &notes, const ProgressHandler &progressHandler);

    // A text run as page markup: every text escaped, the line and paragraph
    // separators made line breaks, spaces and the typographic spaces and
    // joiners made character references, line breaks made br elements.
    static QString htmlFromTextRun(const QString &text);

protected:
    bool itemMatchesCondition(const IOSBaseItemPtr &item, const SearchCondition &condition) const override;
};
