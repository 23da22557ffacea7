/*
 * Builds an HTML page in memory and writes it to a file, along with the copies of attachments and
 * icons it links to. creatDirWithPath has to claim the page file first; the tag, cell and link
 * methods then append text, and writeToFile sends out what has not been written yet. For table
 * pages, writePageTop opens the document, the caller opens the table and adds rows, and finishPage
 * closes everything and writes. Attribute strings go into the markup as given, while the cell and
 * link helpers escape the text they show.
 */
#include "HtmlBase.h"

#include "ExportFile.h"
#include "IOSDataOperation.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/Localizable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <unistd.h>

HtmlBase::HtmlBase() = default;

QString HtmlBase::dataString() const
{
    return m_data;
}

// Replaces the page text but not what is still to be written. The pending part is normally the
// tail of m_data from m_writeStart, an offset that means nothing in the new text, so it is first
// saved in m_write.
void HtmlBase::setDataString(const QString &text)
{
    if (!m_separateWrite) {
        m_write = writeString();
        m_separateWrite = true;
    }
    m_data = text;
}

// Pending text has two forms: its own string after a setter was used, otherwise the tail of
// m_data. With 500 characters written and 20 appended since, m_writeStart is 500 and the tail is
// those 20.
QString HtmlBase::writeString() const
{
    return m_separateWrite ? m_write : m_data.mid(m_writeStart);
}

void HtmlBase::setWriteString(const QString &text)
{
    m_write = text;
    m_separateWrite = true;
}

// In tail mode adding to m_data is enough, since the pending tail grows with it; a separate
// pending string must be extended too.
void HtmlBase::append(const QString &text)
{
    m_data += text;
    if (m_separateWrite)
        m_write += text;
}

// Writes the pending text to the page that creatDirWithPath created; false when nothing is
// pending, no page was created or the write fails.
bool HtmlBase::writeToFile()
{
    const bool pending = m_separateWrite ? !m_write.isEmpty() : m_writeStart < m_data.size();
    if (!pending || m_filePath.isEmpty())
        return false;
    // The page this writer made, reopened without following a link in its
    // place or in any folder below the export folder.
    QString error;
    const int fd = ExportFile::openOwn(ExportFile::pageRoot(m_filePath), m_filePath, &error);
    if (fd < 0) {
        VXLog::shared()->writeData(QStringLiteral("error:%1").arg(error));
        return false;
    }
    // Must be read before the three resets below, which make the pending part empty. They apply
    // even if the write then fails, so another call returns false until more text is added.
    const QByteArray bytes = writeString().toUtf8();
    m_write.clear();
    m_separateWrite = false;
    m_writeStart = m_data.size();
    QFile file;
    // With AutoCloseHandle the file closes the descriptor once open succeeds; until then it has to
    // be closed by hand.
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    // QFile buffers, so a full disk may show only at flush, not at write.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    // Taken before close(), which clears the error text.
    const QString reason = file.errorString();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        // A page cut short (a full disk) is not left behind.
        VXLog::shared()->writeData(
            QStringLiteral("error:%1 could not be written: %2").arg(m_filePath, reason));
        QFile::remove(m_filePath);
        return false;
    }
    return true;
}

// Creates the folder and claims an empty page file. A folder failure is only logged, as creating
// the file then reports its own error. m_filePath is set on success alone and may differ from
// file, so later writes have to use it and not the requested path.
void HtmlBase::creatDirWithPath(const QString &folder, const QString &file)
{
    const QString root = ExportFile::pageRoot(file);
    QString error;
    if (!ExportFile::makeFolder(root, folder, &error))
        VXLog::shared()->writeData(QStringLiteral("error:%1").arg(error));
    // A page of an earlier export keeps its name; this one gets a numbered name.
    QString path = QDir::cleanPath(file);
    const int fd = ExportFile::createNumbered(root, &path, &error);
    if (fd >= 0) {
        ::close(fd);
        VXLog::shared()->writeData(QStringLiteral("create html file success:%1").arg(path));
        m_filePath = path;
    } else {
        VXLog::shared()->writeData(QStringLiteral("create html file failed:%1 %2").arg(file, error));
    }
}

// Copies an attachment into folder and answers the full path of the copy, not a page reference.
// Empty when source is no file or no name is free.
QString HtmlBase::copyAttachmentPath(const QString &source, const QString &name, const QString &folder)
{
    // Cleaning makes "x/media" and "x/media/" share one ExportPath, and with it one record of the
    // names already taken.
    const QString key = QDir::cleanPath(folder);
    auto &slot = m_folders[key];
    if (!slot)
        slot = std::make_shared<ExportPath>(key);
    slot->ensureFolder();
    if (source.isEmpty() || !QFileInfo(source).isFile()) {
        VXLog::shared()->writeData(QStringLiteral("attachment is not exist:%1").arg(source));
        return QString();
    }
    const QString useName = name.isEmpty() ? QFileInfo(source).fileName() : name;
    const QString target = slot->reserve(useName, ExportPath::Naming::CounterPrefix);
    if (target.isEmpty())
        return QString();
    // A failed copy is not reported: the page still refers to the name.
    slot->copyReserved(source, target);
    return target;
}

// Appends text as it is; anything that is not markup has to go through escape() first.
void HtmlBase::writeShowString(const QString &text)
{
    if (!text.isEmpty())
        append(text);
}

// The begin and end methods below only append text and keep no record of open tags, so callers
// must close them in reverse order. Attribute values must already be escaped.
void HtmlBase::htmlBeginWithAttribute(const QString &a)
{
    append(QStringLiteral("<!DOCTYPE html><html ") + a + QStringLiteral(">\n"));
}
void HtmlBase::htmlEnd()
{
    append(QStringLiteral("\n</html>"));
}
void HtmlBase::headBeginWithAttribute(const QString &a)
{
    append(QStringLiteral("<head ") + a + QStringLiteral(">\n"));
}
void HtmlBase::headEnd()
{
    append(QStringLiteral("\n</head>"));
}
void HtmlBase::titleBeginWitheAttribute(const QString &a)
{
    append(QStringLiteral("<title ") + a + QStringLiteral(">"));
}
void HtmlBase::titleEnd()
{
    append(QStringLiteral("</title>"));
}
// The charset is fixed because writeToFile encodes the page with toUtf8().
void HtmlBase::metaWithAttribute(const QString &)
{
    append(QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"));
}
void HtmlBase::styleBeginWithAttribute(const QString &a)
{
    append(QStringLiteral("<style ") + a + QStringLiteral(">\n"));
}
void HtmlBase::styleEnd()
{
    append(QStringLiteral("\n</style>"));
}
void HtmlBase::bodyBeginWithAttribute(const QString &a)
{
    append(QStringLiteral("<body ") + a + QStringLiteral(">\n"));
}
void HtmlBase::bodyEnd()
{
    append(QStringLiteral("\n</body>"));
}
void HtmlBase::pBeginWithAttribute(const QString &a)
{
    append(QStringLiteral("<p ") + a + QStringLiteral(">"));
}
void HtmlBase::pEnd()
{
    append(QStringLiteral("</p>\n"));
}
void HtmlBase::fontBeginWithAttribute(const QString &a)
{
    append(QStringLiteral("<font ") + a + QStringLiteral(">"));
}
void HtmlBase::fontEnd()
{
    append(QStringLiteral("</font>"));
}
void HtmlBase::divBeginWithAttribute(const QString &a)
{
    append(QStringLiteral("<div ") + a + QStringLiteral(">\n"));
}
void HtmlBase::divEnd()
{
    append(QStringLiteral("\n</div>"));
}
// The level is not checked, and hEnd must get the same one: 2 gives "<h2 ...>" and "</h2>".
void HtmlBase::hType(unsigned long level, const QString &a)
{
    append(QStringLiteral("<h") + QString::number(level) + QLatin1Char(' ') + a + QStringLiteral(">"));
}
void HtmlBase::hEnd(unsigned long level)
{
    append(QStringLiteral("</h") + QString::number(level) + QStringLiteral(">"));
}
void HtmlBase::hr()
{
    append(QStringLiteral("\n<hr/>\n"));
}
void HtmlBase::br()
{
    append(QStringLiteral("\n<br />\n"));
}
void HtmlBase::tableBeginWithAttribute(const QString &a)
{
    append(QStringLiteral("<table ") + a + QStringLiteral(">\n"));
}
void HtmlBase::tableEnd()
{
    append(QStringLiteral("\n</table>"));
}
void HtmlBase::trBeginWithAttribute(const QString &a)
{
    append(QStringLiteral("<tr ") + a + QStringLiteral(">\n"));
}
void HtmlBase::trEnd()
{
    append(QStringLiteral("\n</tr>"));
}
void HtmlBase::tdBeginWithAttribute(const QString &a)
{
    append(QStringLiteral("<td ") + a + QStringLiteral(">"));
}
void HtmlBase::tdEnd()
{
    append(QStringLiteral("</td>"));
}
void HtmlBase::thBeginWithAttribute(const QString &a)
{
    append(QStringLiteral("<th ") + a + QStringLiteral(">"));
}
void HtmlBase::thEnd()
{
    append(QStringLiteral("</th>"));
}
void HtmlBase::aBeginWithAttribute(const QString &a)
{
    append(QStringLiteral("<a ") + a + QStringLiteral(">"));
}
void HtmlBase::aEnd()
{
    append(QStringLiteral("</a>"));
}
void HtmlBase::imgWithAttribute(const QString &a)
{
    append(QStringLiteral("<img ") + a + QStringLiteral("/>"));
}

// Makes text fit for element content and for attributes in either kind of quote. Working per
// character keeps the entities it adds from being escaped again: "a<b & c" gives "a&lt;b &amp; c".
// Calling it twice on one text would show the entities.
QString HtmlBase::escape(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        case 0:
            break; // NUL is not allowed in a page
        default:
            out += c;
        }
    }
    return out;
}

// Escaping comes first, or the inserted breaks would be escaped as well. "\r\n" is replaced before
// the single characters so that it gives one break, not two.
QString HtmlBase::escapeWithBreaks(const QString &text)
{
    QString out = escape(text);
    out.replace(QStringLiteral("\r\n"), QStringLiteral("<br />"));
    out.replace(QLatin1Char('\n'), QStringLiteral("<br />"));
    out.replace(QLatin1Char('\r'), QStringLiteral("<br />"));
    return out;
}

// Answers an address ready for an href attribute, or empty when it may not become a link. Only
// http and https with a host, and mailto, pass; "javascript:alert(1)" gives empty. The encoded
// address is still escaped, since "?a=1&b=2" holds an ampersand.
QString HtmlBase::linkHref(const QString &url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid())
        return QString();
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (parsed.host().isEmpty())
            return QString();
    } else if (scheme != QLatin1String("mailto")) {
        return QString();
    }
    return escape(parsed.toString(QUrl::FullyEncoded));
}

// The title becomes a single path component, so a separator in it cannot add a level: "/out" and
// "Notes" give "/out/Notes/HTML".
QString HtmlBase::htmlFolder(const QString &exportFolder, const QString &title)
{
    return exportFolder + QLatin1Char('/') + ExportPath::safeFileName(title, QStringLiteral("Export"))
        + QStringLiteral("/HTML");
}

// The last part must match the "media/" prefix in mediaReference, which is relative to the page in
// htmlFolder.
QString HtmlBase::mediaFolder(const QString &exportFolder, const QString &title)
{
    return htmlFolder(exportFolder, title) + QStringLiteral("/media");
}

QString HtmlBase::pagePath(const QString &exportFolder, const QString &title, const QString &pageFileName)
{
    return htmlFolder(exportFolder, title) + QLatin1Char('/')
        + ExportPath::safeFileName(pageFileName, QStringLiteral("Export.html"));
}

// ---- the table page writer

namespace {

// Whether an address names its scheme ("mailto:", "javascript:"); a host with
// a port ("example.com:8080/x") does not.
bool hasScheme(const QString &url)
{
    // The lookahead rejects a colon followed by digits up to a slash or the end. In
    // "example.com:8080/x" the part before the colon looks like a scheme, but "8080/" marks it as
    // a port.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:(?!\\d+(/|$))"));
    return scheme.match(url).hasMatch();
}

const QString kTitleFont = QStringLiteral("style=\"font-size:40px; font-family:Arial;color:#484848;\"");
const QString kHintFont = QStringLiteral("style=\"font-size:20px; font-family:Arial;color:#484848;\"");

} // namespace

// Takes a bare file name, because a slash would be encoded too. Encoding keeps "#" from starting a
// fragment: "a #1.jpg" gives "media/a%20%231.jpg".
QString HtmlBase::mediaReference(const QString &fileName)
{
    return escape(QStringLiteral("media/") + QString::fromLatin1(QUrl::toPercentEncoding(fileName)));
}

QString HtmlBase::linkMarkup(const QString &url, const QString &shownText)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return escape(shownText);
    const QString href = linkHref(hasScheme(trimmed) ? trimmed : QStringLiteral("http://") + trimmed);
    if (href.isEmpty())
        return escape(shownText);
    return QStringLiteral("<a href=\"") + href + QStringLiteral("\">") + escape(shownText)
        + QStringLiteral("</a>");
}

// Copies under name, then "1_name", "2_name" and so on, where CounterPrefix alone would stack its
// counters. If "a.jpg" is taken, reserve offers "0_a.jpg"; that differs from the candidate and is
// released, and the next round tries "1_a.jpg". Unlike copyAttachmentPath, a failed copy answers
// empty.
QString HtmlBase::copyNumbered(ExportPath &folder, const QString &source, const QString &name)
{
    if (source.isEmpty() || !QFileInfo(source).isFile() || !folder.ensureFolder())
        return QString();
    // Reduced beforehand, so that a different name from reserve means the candidate was taken.
    const QString base = ExportPath::safeFileName(name.isEmpty() ? QFileInfo(source).fileName() : name);
    for (int n = 0; n < 100000; ++n) {
        const QString candidate
            = n == 0 ? base : ExportPath::safeFileName(QString::number(n) + QLatin1Char('_') + base);
        const QString target = folder.reserve(candidate, ExportPath::Naming::CounterPrefix);
        if (target.isEmpty())
            return QString();
        if (QFileInfo(target).fileName() != candidate) {
            // Taken: the folder offered another form; try the next number.
            folder.release(target);
            continue;
        }
        if (folder.copyReserved(source, target))
            return target;
        folder.release(target);
        return QString();
    }
    return QString();
}

// Answers the bare file name, as mediaReference expects it. Each call makes a new copy, so a
// second one of "x.png" becomes "0_x.png".
QString HtmlBase::copyIcon(ExportPath &folder, const QString &iconName)
{
    QString source = QStringLiteral(":/Images/PimExport/") + iconName;
    if (!QFileInfo(source).isFile())
        source = QStringLiteral(":/Images/ChatExport/") + iconName;
    const QString target = folder.copyFile(source, iconName, ExportPath::Naming::CounterPrefix);
    if (target.isEmpty())
        return QString();
    // Files copied out of the resources are read-only; the user owns the export.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return QFileInfo(target).fileName();
}

QString HtmlBase::localizedUnknown(const QString &text)
{
    return text == QLatin1String("Unknown") ? NSLocalizedString(text) : text;
}

// The name on the device wins; a path that is empty or ends in a slash has no file name, and the
// local one is used.
QString HtmlBase::attachmentName(const QString &devicePath, const QString &localPath)
{
    const QString fromDevice = QFileInfo(devicePath).fileName();
    return fromDevice.isEmpty() ? QFileInfo(localPath).fileName() : fromDevice;
}

// Answers a whole font attribute for writeTextCell, not a bare colour value. Event leaves the
// switch and takes the last return.
QString HtmlBase::rowColour(bool deleted, RowPalette palette)
{
    switch (palette) {
    case RowPalette::Call:
        return deleted ? QStringLiteral("color=\"#FF6100\"") : QStringLiteral("color=\"#2b2b2c\"");
    case RowPalette::Person:
        return deleted ? QStringLiteral("color=\"#F82400\"") : QStringLiteral("color=\"#2b2b2c\"");
    case RowPalette::Note:
        return deleted ? QStringLiteral("color=\"#F82400\"") : QStringLiteral("color=\"#4D4D4D\"");
    case RowPalette::Event:
        break;
    }
    return deleted ? QStringLiteral("color=\"#FF6100\"") : QStringLiteral("color=\"#2b2b2b\"");
}

// Writes everything above the table and leaves html, and body if asked for, open; finishPage needs
// the same withBody to close them. headExtra goes unescaped into a style element, so it must be
// CSS. The table itself is left to the caller.
void HtmlBase::writePageTop(const QString &title, const QString &paragraph, const QString &headExtra,
    bool withBody, const QString &titleElement)
{
    const QString escapedTitle = escape(title);
    htmlBeginWithAttribute(QStringLiteral("lang='en'"));
    headBeginWithAttribute(QString());
    metaWithAttribute(QString());
    titleBeginWitheAttribute(QStringLiteral("style=\"font-family:Arial;\""));
    // Only a null titleElement falls back to the title; an empty but non-null one gives an empty
    // title element.
    writeShowString(titleElement.isNull() ? escapedTitle : escape(titleElement));
    titleEnd();
    if (!headExtra.isEmpty()) {
        styleBeginWithAttribute(QString());
        writeShowString(headExtra);
        styleEnd();
    }
    headEnd();
    if (withBody)
        bodyBeginWithAttribute(QString());
    pBeginWithAttribute(paragraph);
    fontBeginWithAttribute(kTitleFont);
    writeShowString(escapedTitle);
    fontEnd();
    pEnd();
    pBeginWithAttribute(paragraph);
    fontBeginWithAttribute(kHintFont);
    writeShowString(escape(NSLocalizedString(QStringLiteral("Please press \"Ctrl\" + \"F\" to search."))));
    fontEnd();
    pEnd();
}

// Labels are localization keys. Cells before firstWithFont get no font tag: with three labels and
// 1, the first is plain and the other two are styled; 0 styles them all.
void HtmlBase::writeHeaderRow(const QStringList &labelKeys, const QString &cellAttribute,
    const QString &fontAttribute, int firstWithFont)
{
    trBeginWithAttribute(QStringLiteral("align=center"));
    for (int i = 0; i < labelKeys.size(); ++i) {
        thBeginWithAttribute(cellAttribute);
        const bool withFont = i >= firstWithFont;
        if (withFont)
            fontBeginWithAttribute(fontAttribute);
        writeShowString(escape(NSLocalizedString(labelKeys.at(i))));
        if (withFont)
            fontEnd();
        thEnd();
    }
    trEnd();
}

void HtmlBase::writeTextCell(const QString &attribute, const QString &colour, const QString &text)
{
    tdBeginWithAttribute(attribute);
    fontBeginWithAttribute(colour);
    writeShowString(escape(text));
    fontEnd();
    tdEnd();
}

void HtmlBase::writeLinkCell(const QString &attribute, const QString &url, const QString &shownText)
{
    tdBeginWithAttribute(attribute);
    // linkMarkup has already escaped its parts; escaping again would show the tags as text.
    writeShowString(linkMarkup(url, shownText));
    tdEnd();
}

// Shows one media file as an image that opens another, such as an icon for a document. Both are
// bare names in the media folder. The single-quoted href holds because mediaReference encodes
// apostrophes.
void HtmlBase::writeMediaLink(const QString &linkedFile, const QString &shownFile, const QString &alt)
{
    aBeginWithAttribute(
        QStringLiteral("href='") + mediaReference(linkedFile) + QStringLiteral("' target='_blank'"));
    imgWithAttribute(QStringLiteral("src = \"") + mediaReference(shownFile) + QStringLiteral("\" alt=\"")
        + escape(alt) + QStringLiteral("\""));
    aEnd();
}

// Closes the table, body and html in that order, then writes the page. A cancelled run still gets
// a complete document with the rows so far and answers ExportPart; a failed write answers
// ExportNothing, cancelled or not.
qint64 HtmlBase::finishPage(const QString &failureLog, bool withBody, bool cancelled)
{
    tableEnd();
    if (withBody)
        bodyEnd();
    htmlEnd();
    if (writeToFile())
        return cancelled ? IOSDataOperation::ExportPart : IOSDataOperation::ExportAll;
    if (!failureLog.isEmpty())
        VXLog::shared()->writeData(failureLog);
    return IOSDataOperation::ExportNothing;
}
