#pragma once

#include "ExportPath.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

// Looks of a table page; the defaults are the common ones.
struct HtmlTablePageStyle {
    QString titleStyle = QStringLiteral("style=\"font-family:Arial;\"");
    QString paragraph = QStringLiteral(
        "align=center style=\"width:800px;margin:0 auto; word-break:break-all;word-wrap:break-word\"");
    QString titleFont = QStringLiteral("style=\"font-size:40px; font-family:Arial;color:#484848;\"");
    QString hintFont = QStringLiteral("style=\"font-size:20px; font-family:Arial;color:#484848;\"");
    QString table = QStringLiteral(
        "align=center cellspacing=0 style=\"border-left:rgb(255,255,255) 1px groove; "
        "border-top:rgb(255,255,255) 1px groove; font-size:14px; color:#484848\"");
    QString headerCell = QStringLiteral(
        "bgcolor=#D9EAF7 height=\"40\" style=\"border-bottom:rgb(255,255,255) 1px groove; "
        "border-right: rgb(255,255,255) 1px groove\"");
    QString headerFont = QStringLiteral("color=\"#474747\"");
    QString extraHead; // e.g. a style rule for picture cells
};
// One cell of a table page row.
struct HtmlTableCell {
    QString attribute; // width and cell style of the column
    QString text;      // item text, escaped by the row writer
    bool isHtml = false; // text is markup made by the writer (a link, a picture)
};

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
    // The escaped address when it may become a link (http, https or mailto),
    // else empty: writers then show the address as text only.
    static QString linkHref(const QString &url);

    // Layout of a page writer's files below the export folder; the title is
    // reduced to one safe folder name.
    static QString htmlFolder(const QString &exportFolder, const QString &title);
    static QString mediaFolder(const QString &exportFolder, const QString &title);
    static QString pagePath(const QString &exportFolder, const QString &title, const QString &pageFileName);

    // The table page skeleton shared by the table page writers.
    using TablePageStyle = HtmlTablePageStyle;
    using TableCell = HtmlTableCell;
    // Steps up to the header row: folders and empty page file, head, title and
    // hint paragraphs, table start and the localized column titles. Answers
    // whether the page file could be created.
    bool beginTablePage(const QString &exportFolder, const QString &localizedTitle,
                        const QString &pageFileName, const QStringList &columnTitleKeys,
                        const TablePageStyle &style = TablePageStyle());
    // One row; the colour attribute marks the item's state. A cell text that
    // is the literal "Unknown" becomes its localized form.
    void tableRow(const QList<TableCell> &cells, const QString &colorAttribute);
    // Closes table and page and writes the file; answers writeToFile's answer.
    bool endTablePage();

    // The media folder of the page begun with beginTablePage.
    QString mediaPath() const { return m_mediaPath; }

private:
    void append(const QString &text);

    QString m_data;
    QString m_write;      // used only while the write buffer differs from the tail of m_data
    bool m_separateWrite = false;
    qsizetype m_writeStart = 0;
    QString m_filePath;
    QString m_mediaPath;
    QHash<QString, std::shared_ptr<ExportPath>> m_folders;
};
