#pragma once

#include "IOSBaseModel.h"
#include "IOSDataOperation.h"

#include <QStringList>

class ExportPath;
class HtmlBase;

// The calendar events a scan found: searched by state and by their texts,
// ordered newest first, and exported as one HTML page with a row per event
// and the events' attachments copied beside it. Progress is one unit per
// event.
//
// The reminder, note and Safari models follow the same pattern and share the
// page helpers at the end of this class.
class IOSCalendarModel : public IOSBaseModel, public IOSDataOperation
{
    Q_OBJECT
public:
    explicit IOSCalendarModel(IOSDataType type = IOSDataTypeCalendar, QObject *parent = nullptr);

    // Number of selected events.
    qint64 totalSize() const override;

    // Keeps the events that pass the state filter and the text test, in item
    // order; then calls completion on the calling thread.
    void searchWithCondition(const SearchCondition &condition, const std::function<void()> &completion) override;
    // Newest start date first; events without one after every dated event.
    IOSItemList sortItems(const IOSItemList &items) const override;

    // Writes the page of the selected events below path; the type is not read.
    void exportToLocal(const QString &path, quint64 type, const ProgressHandler &progressHandler,
                       const CompletionHandler &completionHandler) override;

    // Text test of one event: title (as a string-table key), start and end
    // texts, location, URL, notes, calendar name, participants, attachment
    // names. An empty text matches.
    bool _calendar(const IOSBaseItemPtr &item, const QString &text) const;
    // Whether one non-empty participant (as a string-table key) contains text.
    static bool searchParticipants(const QStringList &participants, const QString &text);
    // Whether the name of one named attachment (as a string-table key)
    // contains text.
    static bool searchAttachmentsName(const IOSItemList &attachments, const QString &text);

    // The page writer: 0 when nothing was handed in or the page could not be
    // written, else 2 (also after a cancel, with the rows written so far).
    qint64 _recvToHtml(const QString &path, const IOSItemList &events, const ProgressHandler &progressHandler);

    // ---- page helpers shared by the calendar, reminder, note and Safari pages

    // A file of the media folder as an escaped relative reference for href or
    // src; the name is percent-encoded so "#", "?" and "%" stay in the name.
    static QString mediaReference(const QString &fileName);
    // A link for an address from scanned data, or the escaped address as plain
    // text when it is not http, https or mailto. An address without a scheme
    // is linked as http. Empty for an empty address.
    static QString linkMarkup(const QString &url, const QString &shownText);
    // Copies source into the media folder under name made one safe component,
    // or, when that is taken, under "1_name", "2_name" ...; answers the copy's
    // path, or empty when nothing was copied.
    static QString copyNumbered(ExportPath &folder, const QString &source, const QString &name);
    // Copies a page icon of the resources into the media folder under its own
    // name (numbered when taken); answers the file name used, or empty.
    static QString copyIcon(ExportPath &folder, const QString &iconName);
    // The title of an item for a page cell: "Unknown" becomes its localized
    // form; other texts are kept.
    static QString localizedUnknown(const QString &text);
    // The last component of a device path, else of the local path.
    static QString attachmentName(const QString &devicePath, const QString &localPath);
    // Head, optional body start, title and hint paragraphs of a page;
    // headExtra (a style block) goes into the head as it stands. The head's
    // title element shows titleElement unless it is null, else title.
    static void writePageTop(HtmlBase &html, const QString &title, const QString &paragraph,
                             const QString &headExtra = QString(), bool withBody = false,
                             const QString &titleElement = QString());
    // Closes the table (and the body when withBody) and the page, and writes
    // the file: ExportAll when written, else ExportNothing after logging
    // failureLog (when not empty).
    static qint64 finishPage(HtmlBase &html, const QString &failureLog, bool withBody = false);
    // The header row: one cell per localized label; labels from index
    // firstWithFont on sit in a font element with fontAttribute.
    static void writeHeaderRow(HtmlBase &html, const QStringList &labelKeys, const QString &cellAttribute,
                               const QString &fontAttribute, int firstWithFont = 0);
    // The font colour attribute of a page row: orange for a deleted item,
    // dark grey otherwise.
    static QString rowColour(const IOSBaseItem &item);
    // One text cell: attribute, a font element with the colour, the escaped text.
    static void writeTextCell(HtmlBase &html, const QString &attribute, const QString &colour, const QString &text);
    // A picture of the media folder's file shownFile that opens the media
    // folder's file linkedFile in a new window; alt is escaped here.
    static void writeMediaLink(HtmlBase &html, const QString &linkedFile, const QString &shownFile, const QString &alt);
    // One cell holding the link markup of url (see linkMarkup).
    static void writeLinkCell(HtmlBase &html, const QString &attribute, const QString &url, const QString &shownText);

protected:
    bool itemMatchesCondition(const IOSBaseItemPtr &item, const SearchCondition &condition) const override;
};
