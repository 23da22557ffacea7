#include "IOSCalendarModel.h"

#include "ExportPath.h"
#include "HtmlBase.h"
#include "IOSAttachmentItem.h"
#include "IOSCalendarItem.h"
#include "IOSVoiceMailModel.h"
#include "Localizable.h"
#include "VXLog.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

const QString kCellStyle = QStringLiteral(
    "bgcolor=#EEF5FA style=\"border-bottom:rgb(255,255,255) 1px groove; border-right: rgb(255,255,255) 1px groove; "
    "color:#484848; font-size:16px; word-wrap:break-all;\"");

bool isFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// Whether an address names its scheme ("mailto:", "javascript:"); a host with
// a port ("example.com:8080/x") does not.
bool hasScheme(const QString &url)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:(?!\\d+(/|$))"));
    return scheme.match(url).hasMatch();
}

} // namespace

IOSCalendarModel::IOSCalendarModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{
}

qint64 IOSCalendarModel::totalSize() const
{
    return selectedItems().size();
}

bool IOSCalendarModel::searchParticipants(const QStringList &participants, const QString &text)
{
    for (const QString &participant : participants) {
        if (!participant.isEmpty() && matchText(NSLocalizedString(participant), text))
            return true;
    }
    return false;
}

bool IOSCalendarModel::searchAttachmentsName(const IOSItemList &attachments, const QString &text)
{
    for (const IOSBaseItemPtr &attachment : attachments) {
        const QString name = stringValue(attachment, QStringLiteral("name"));
        if (!name.isEmpty() && matchText(NSLocalizedString(name), text))
            return true;
    }
    return false;
}

bool IOSCalendarModel::_calendar(const IOSBaseItemPtr &item, const QString &text) const
{
    if (text.isEmpty())
        return true;
    const auto event = item_cast<IOSCalendarItem>(item);
    if (!event)
        return false;
    const QString title = event->title().isEmpty() ? QStringLiteral("Unknown") : event->title();
    for (const QString &field : {NSLocalizedString(title), event->strStartDate(), event->strEndDate(), event->location(),
                                 event->url(), event->note(), event->calendar()}) {
        if (matchText(field, text))
            return true;
    }
    return searchParticipants(event->participants(), text) || searchAttachmentsName(event->attachments(), text);
}

bool IOSCalendarModel::itemMatchesCondition(const IOSBaseItemPtr &item, const SearchCondition &condition) const
{
    return IOSBaseModel::itemMatchesCondition(item, condition) && _calendar(item, condition.text());
}

void IOSCalendarModel::searchWithCondition(const SearchCondition &condition, const std::function<void()> &completion)
{
    searchItems(condition);
    if (completion)
        completion();
}

IOSItemList IOSCalendarModel::sortItems(const IOSItemList &items) const
{
    return IOSVoiceMailModel::sortByDateDescending(items, [](const IOSBaseItemPtr &item) {
        const auto event = item_cast<IOSCalendarItem>(item);
        return event ? event->startDate() : QDateTime();
    });
}

void IOSCalendarModel::exportToLocal(const QString &path, quint64, const ProgressHandler &progressHandler,
                                     const CompletionHandler &completionHandler)
{
    const qint64 result = _recvToHtml(path, selectedItems(), progressHandler);
    if (completionHandler)
        completionHandler(result);
}

// ---- shared page helpers

QString IOSCalendarModel::mediaReference(const QString &fileName)
{
    return HtmlBase::escape(QStringLiteral("media/") + QString::fromLatin1(QUrl::toPercentEncoding(fileName)));
}

QString IOSCalendarModel::linkMarkup(const QString &url, const QString &shownText)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return HtmlBase::escape(shownText);
    const QString href = HtmlBase::linkHref(hasScheme(trimmed) ? trimmed : QStringLiteral("http://") + trimmed);
    if (href.isEmpty())
        return HtmlBase::escape(shownText);
    return QStringLiteral("<a href=\"") + href + QStringLiteral("\">") + HtmlBase::escape(shownText)
           + QStringLiteral("</a>");
}

QString IOSCalendarModel::copyNumbered(ExportPath &folder, const QString &source, const QString &name)
{
    if (!isFile(source) || !folder.ensureFolder())
        return QString();
    const QString base = ExportPath::safeFileName(name.isEmpty() ? QFileInfo(source).fileName() : name);
    for (int n = 0; n < 100000; ++n) {
        const QString candidate =
            n == 0 ? base : ExportPath::safeFileName(QString::number(n) + QLatin1Char('_') + base);
        const QString target = folder.reserve(candidate, ExportPath::Naming::CounterPrefix);
        if (target.isEmpty())
            return QString();
        if (QFileInfo(target).fileName() != candidate) {
            // Taken: the folder offered another form; try the next number.
            folder.release(target);
            continue;
        }
        if (ExportPath::copyContents(source, target))
            return target;
        folder.release(target);
        return QString();
    }
    return QString();
}

QString IOSCalendarModel::copyIcon(ExportPath &folder, const QString &iconName)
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

QString IOSCalendarModel::localizedUnknown(const QString &text)
{
    return text == QLatin1String("Unknown") ? NSLocalizedString(text) : text;
}

QString IOSCalendarModel::attachmentName(const QString &devicePath, const QString &localPath)
{
    const QString fromDevice = QFileInfo(devicePath).fileName();
    return fromDevice.isEmpty() ? QFileInfo(localPath).fileName() : fromDevice;
}

void IOSCalendarModel::writePageTop(HtmlBase &html, const QString &title, const QString &paragraph,
                                    const QString &headExtra, bool withBody, const QString &titleElement)
{
    const QString escapedTitle = HtmlBase::escape(title);
    html.htmlBeginWithAttribute(QStringLiteral("lang='en'"));
    html.headBeginWithAttribute(QString());
    html.metaWithAttribute(QString());
    html.titleBeginWitheAttribute(QStringLiteral("style=\"font-family:Arial;\""));
    html.writeShowString(titleElement.isNull() ? escapedTitle : HtmlBase::escape(titleElement));
    html.titleEnd();
    if (!headExtra.isEmpty()) {
        html.styleBeginWithAttribute(QString());
        html.writeShowString(headExtra);
        html.styleEnd();
    }
    html.headEnd();
    if (withBody)
        html.bodyBeginWithAttribute(QString());
    html.pBeginWithAttribute(paragraph);
    html.fontBeginWithAttribute(QStringLiteral("style=\"font-size:40px; font-family:Arial;color:#484848;\""));
    html.writeShowString(escapedTitle);
    html.fontEnd();
    html.pEnd();
    html.pBeginWithAttribute(paragraph);
    html.fontBeginWithAttribute(QStringLiteral("style=\"font-size:20px; font-family:Arial;color:#484848;\""));
    html.writeShowString(HtmlBase::escape(NSLocalizedString(QStringLiteral("Please press \"Ctrl\" + \"F\" to search."))));
    html.fontEnd();
    html.pEnd();
}

void IOSCalendarModel::writeHeaderRow(HtmlBase &html, const QStringList &labelKeys, const QString &cellAttribute,
                                      const QString &fontAttribute, int firstWithFont)
{
    html.trBeginWithAttribute(QStringLiteral("align=center"));
    for (int i = 0; i < labelKeys.size(); ++i) {
        html.thBeginWithAttribute(cellAttribute);
        const bool withFont = i >= firstWithFont;
        if (withFont)
            html.fontBeginWithAttribute(fontAttribute);
        html.writeShowString(HtmlBase::escape(NSLocalizedString(labelKeys.at(i))));
        if (withFont)
            html.fontEnd();
        html.thEnd();
    }
    html.trEnd();
}

void IOSCalendarModel::writeTextCell(HtmlBase &html, const QString &attribute, const QString &colour,
                                     const QString &text)
{
    html.tdBeginWithAttribute(attribute);
    html.fontBeginWithAttribute(colour);
    html.writeShowString(HtmlBase::escape(text));
    html.fontEnd();
    html.tdEnd();
}

qint64 IOSCalendarModel::finishPage(HtmlBase &html, const QString &failureLog, bool withBody)
{
    html.tableEnd();
    if (withBody)
        html.bodyEnd();
    html.htmlEnd();
    if (html.writeToFile())
        return ExportAll;
    if (!failureLog.isEmpty())
        VXLog::shared()->writeData(failureLog);
    return ExportNothing;
}

QString IOSCalendarModel::rowColour(const IOSBaseItem &item)
{
    return item.isDeleted() != 0 ? QStringLiteral("color=\"#FF6100\"") : QStringLiteral("color=\"#2b2b2b\"");
}

void IOSCalendarModel::writeMediaLink(HtmlBase &html, const QString &linkedFile, const QString &shownFile,
                                      const QString &alt)
{
    html.aBeginWithAttribute(QStringLiteral("href='") + mediaReference(linkedFile) + QStringLiteral("' target='_blank'"));
    html.imgWithAttribute(QStringLiteral("src = \"") + mediaReference(shownFile) + QStringLiteral("\" alt=\"")
                          + HtmlBase::escape(alt) + QStringLiteral("\""));
    html.aEnd();
}

void IOSCalendarModel::writeLinkCell(HtmlBase &html, const QString &attribute, const QString &url,
                                     const QString &shownText)
{
    html.tdBeginWithAttribute(attribute);
    html.writeShowString(linkMarkup(url, shownText));
    html.tdEnd();
}

// ---- the calendar page

qint64 IOSCalendarModel::_recvToHtml(const QString &path, const IOSItemList &events,
                                     const ProgressHandler &progressHandler)
{
    if (events.isEmpty())
        return ExportNothing;
    const QString title = NSLocalizedString(QStringLiteral("Calendar"));
    HtmlBase html;
    const QString mediaFolder = HtmlBase::mediaFolder(path, title);
    html.creatDirWithPath(mediaFolder, HtmlBase::pagePath(path, title, QStringLiteral("Calendar.html")));
    ExportPath media(mediaFolder);

    writePageTop(html, title,
                 QStringLiteral("align=center style=\"width:800px;margin:0 auto; "
                                "word-break:break-all;word-wrap:break-word\""),
                 QString(), true);
    html.tableBeginWithAttribute(QStringLiteral(
        "align=\"center\" style=\"font-family:Arial; word-wrap:break-word;word-wrap:break-word;font-size:14px; "
        "color:#484848; border-left:rgb(255,255,255) 1px groove; border-top:rgb(255,255,255) 1px groove;\""));
    writeHeaderRow(html,
                   {QStringLiteral("Title"), QStringLiteral("Start Date Time"), QStringLiteral("End Date Time"),
                    QStringLiteral("Location"), QStringLiteral("URL"), QStringLiteral("Calendar"),
                    QStringLiteral("Invited People"), QStringLiteral("Attachment"), QStringLiteral("Notes")},
                   QStringLiteral("bgcolor=#D9EAF7 height=\"40\" style=\"border-bottom:rgb(255,255,255) 1px groove; "
                                  "border-right: rgb(255,255,255) 1px groove\""),
                   QStringLiteral("color=\"#474747\""));

    const QString first = QStringLiteral("width=\"190\" ") + kCellStyle;
    const QString middle = QStringLiteral("width=\"150\" ") + kCellStyle;
    const QString last = QStringLiteral("width=\"230\" ") + kCellStyle;
    for (const IOSBaseItemPtr &item : events) {
        const auto event = item_cast<IOSCalendarItem>(item);
        if (event) {
            const QString colour = rowColour(*event);
            html.trBeginWithAttribute(QStringLiteral("align=left"));
            const QString eventTitle = event->title().isEmpty() ? QStringLiteral("Unknown") : event->title();
            writeTextCell(html, first, colour, localizedUnknown(eventTitle));
            writeTextCell(html, middle, colour, event->strStartDate());
            writeTextCell(html, middle, colour, event->strEndDate());
            writeTextCell(html, middle, colour, event->location());

            writeLinkCell(html, middle, event->url(), event->url());

            writeTextCell(html, last, colour, event->calendar());
            QString people;
            for (const QString &participant : event->participants())
                people += QLatin1Char(';') + participant;
            writeTextCell(html, last, colour, people);

            html.tdBeginWithAttribute(last);
            for (const IOSBaseItemPtr &entry : event->attachments()) {
                const auto attachment = item_cast<IOSAttachmentItem>(entry);
                if (!attachment || !isFile(attachment->localPath()))
                    continue;
                QString name = QFileInfo(attachment->devicePath()).fileName();
                if (name.isEmpty())
                    name = attachment->name();
                const QString copy = copyNumbered(media, attachment->localPath(), name);
                if (copy.isEmpty())
                    continue;
                const QString copyName = QFileInfo(copy).fileName();
                writeMediaLink(html, copyName, copyName, copyName);
                html.br();
            }
            html.tdEnd();

            writeTextCell(html, last, colour, event->note());
            html.trEnd();
        }
        if (progressHandler && progressHandler(1, 0))
            break;
    }
    return finishPage(html, QStringLiteral("calendar export faild!"), true);
}
