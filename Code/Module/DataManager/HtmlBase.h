#pragma once

#include "ExportPath.h"

#include "Sifterkit/IOSBaseItem.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

// The HTML text builder of every page writer: one operation per tag, each
// appending its text to the page in memory, and a write of the page at the
// end. It escapes nothing itself; writers pass item texts through escape()
// and file names for href/src through escape() as well.
//
// Export folder layout below the folder F of an export run:
//   F/<title>/HTML/<page>.html   one page per data type
//   F/<title>/HTML/media/        files the page links or shows
class HtmlBase
{
public:
    HtmlBase();
    HtmlBase(const HtmlBase &) = delete;
    HtmlBase &operator=(const HtmlBase &) = delete;

    // Everything appended since creation.
    QString dataString() const;
    void setDataString(const QString &text);
    // Everything appended since the last write to disk.
    QString writeString() const;
    void setWriteString(const QString &text);
    QString filePath() const { return m_filePath; }
    void setFilePath(const QString &path) { m_filePath = path; }

    // No when nothing is waiting or the page file is not a writable file;
    // else writes what is waiting (UTF-8), replacing the file's content, and
    // answers whether that succeeded. What was waiting is gone either way.
    bool writeToFile();
    // Creates folder with its parents and an empty page file; sets filePath
    // only when the file could be created.
    void creatDirWithPath(const QString &folder, const QString &file);
    // Copies source into folder under a free form of name (0_N, 1_0_N ...),
    // reduced to one safe file name; answers the copy's path, or empty when
    // the source does not exist. Writers link "media/" + the last component.
    QString copyAttachmentPath(const QString &source, const QString &name, const QString &folder);

    void writeShowString(const QString &text);
    void htmlBeginWithAttribute(const QString &attribute);
    void htmlEnd();
    void headBeginWithAttribute(const QString &attribute);
    void headEnd();
    void titleBeginWitheAttribute(const QString &attribute);
    void titleEnd();
    void metaWithAttribute(const QString &attribute);
    void styleBeginWithAttribute(const QString &attribute);
    void styleEnd();
    void bodyBeginWithAttribute(const QString &attribute);
    void bodyEnd();
    void pBeginWithAttribute(const QString &attribute);
    void pEnd();
    void fontBeginWithAttribute(const QString &attribute);
    void fontEnd();
    void divBeginWithAttribute(const QString &attribute);
    void divEnd();
    void hType(unsigned long level, const QString &attribute);
    void hEnd(unsigned long level);
    void hr();
    void br();
    void tableBeginWithAttribute(const QString &attribute);
    void tableEnd();
    void trBeginWithAttribute(const QString &attribute);
    void trEnd();
    void tdBeginWithAttribute(const QString &attribute);
    void tdEnd();
    void thBeginWithAttribute(const QString &attribute);
    void thEnd();
    void aBeginWithAttribute(const QString &attribute);
    void aEnd();
    void imgWithAttribute(const QString &attribute);

    // "&", "<", ">", '"' and "'" as character references.
    static QString escape(const QString &text);
    // The escaped text with its line breaks (CR LF, LF or CR) kept as <br />.
    static QString escapeWithBreaks(const QString &text);
    // The escaped address when it may become a link (http, https or mailto),
    // else empty: writers then show the address as text only.
    static QString linkHref(const QString &url);

    // Layout of a page writer's files below the export folder; the title is
    // reduced to one safe folder name.
    static QString htmlFolder(const QString &exportFolder, const QString &title);
    static QString mediaFolder(const QString &exportFolder, const QString &title);
    static QString pagePath(const QString &exportFolder, const QString &title, const QString &pageFileName);

    // ---- the table page writer shared by every page writer

    // A file of the media folder as an escaped relative reference for href or
    // src; the name is percent-encoded so "#", "?" and "%" stay in the name.
    // Every page links its media files through this one rule.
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
    // The colours of a page's rows: events, bookmarks and calls to apps are
    // orange when deleted on near-black; phone calls orange on dark grey;
    // people and messages red on dark grey; notes red on grey.
    enum class RowPalette { Event, Call, Person, Note };
    // The font colour attribute of a page row in the palette.
    static QString rowColour(bool deleted, RowPalette palette = RowPalette::Event);
    static QString rowColour(const IOSBaseItem &item, RowPalette palette = RowPalette::Event)
    {
        return rowColour(item.isDeleted() != 0, palette);
    }

    // Head, optional body start, title and hint paragraphs of a page;
    // headExtra (a style block) goes into the head as it stands. The head's
    // title element shows titleElement unless it is null, else title.
    void writePageTop(const QString &title, const QString &paragraph, const QString &headExtra = QString(),
        bool withBody = false, const QString &titleElement = QString());
    // The header row: one cell per localized label; labels from index
    // firstWithFont on sit in a font element with fontAttribute.
    void writeHeaderRow(const QStringList &labelKeys, const QString &cellAttribute,
        const QString &fontAttribute, int firstWithFont = 0);
    // One text cell: attribute, a font element with the colour, the escaped text.
    void writeTextCell(const QString &attribute, const QString &colour, const QString &text);
    // One cell holding the link markup of url (see linkMarkup).
    void writeLinkCell(const QString &attribute, const QString &url, const QString &shownText);
    // A picture of the media folder's file shownFile that opens the media
    // folder's file linkedFile in a new window; alt is escaped here.
    void writeMediaLink(const QString &linkedFile, const QString &shownFile, const QString &alt);
    // Closes the table (and the body when withBody) and the page, and writes
    // the file. Answers the export result: 2 (all) when written, 1 (part) when
    // written after a cancel, 0 (nothing) when the file could not be written,
    // after logging failureLog (when not empty).
    qint64 finishPage(const QString &failureLog, bool withBody = false, bool cancelled = false);

private:
    void append(const QString &text);

    QString m_data;
    QString m_write; // used only while the write buffer differs from the tail of m_data
    bool m_separateWrite = false;
    qsizetype m_writeStart = 0;
    QString m_filePath;
    QHash<QString, std::shared_ptr<ExportPath>> m_folders;
};
