#include "IOSReminderModel.h"

#include "ExportPath.h"
#include "HtmlBase.h"
#include "IOSAttachmentItem.h"
#include "IOSReminderItem.h"
#include "Localizable.h"

#include <QFileInfo>

namespace {

const QString kCellStyle = QStringLiteral(
    "bgcolor=#EEF5FA style=\"border-bottom:rgb(255,255,255) 1px groove; border-right: rgb(255,255,255) 1px groove; "
    "color:#484848; font-size:16px; word-break:break-all;\"");

} // namespace

IOSReminderModel::IOSReminderModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{
}

qint64 IOSReminderModel::totalSize() const
{
    return selectedItems().size();
}

bool IOSReminderModel::_calendar(const IOSBaseItemPtr &item, const QString &text) const
{
    if (text.isEmpty())
        return true;
    const auto reminder = item_cast<IOSReminderItem>(item);
    if (!reminder)
        return false;
    const QString title = reminder->title().isEmpty() ? QStringLiteral("Unknown") : reminder->title();
    const QString status = NSLocalizedString(reminder->completed() ? QStringLiteral("Complete") : QStringLiteral("Incomplete"));
    for (const QString &field : {NSLocalizedString(title), reminder->strRemindDate(), reminder->list(),
                                 reminder->location(), reminder->note(), reminder->url(), status}) {
        if (matchText(field, text))
            return true;
    }
    return false;
}

bool IOSReminderModel::itemMatchesCondition(const IOSBaseItemPtr &item, const SearchCondition &condition) const
{
    return IOSBaseModel::itemMatchesCondition(item, condition) && _calendar(item, condition.text());
}

void IOSReminderModel::searchWithCondition(const SearchCondition &condition, const std::function<void()> &completion)
{
    searchItems(condition);
    if (completion)
        completion();
}

IOSItemList IOSReminderModel::sortItems(const IOSItemList &items) const
{
    return sortByDateDescending(items, [](const IOSBaseItemPtr &item) {
        const auto reminder = item_cast<IOSReminderItem>(item);
        return reminder ? reminder->remindDate() : QDateTime();
    });
}

void IOSReminderModel::exportToLocal(const QString &path, quint64, const ProgressHandler &progressHandler,
                                     const CompletionHandler &completionHandler)
{
    const qint64 result = recvToHtml(path, selectedItems(), progressHandler);
    if (completionHandler)
        completionHandler(result);
}

QString IOSReminderModel::priorityText(qint64 priority)
{
    switch (priority) {
    case 1:
        return NSLocalizedString(QStringLiteral("High"));
    case 2:
        return NSLocalizedString(QStringLiteral("Medium"));
    case 3:
        return NSLocalizedString(QStringLiteral("Low"));
    default:
        return NSLocalizedString(QStringLiteral("None"));
    }
}

qint64 IOSReminderModel::recvToHtml(const QString &path, const IOSItemList &reminders,
                                    const ProgressHandler &progressHandler)
{
    if (reminders.isEmpty())
        return ExportNothing;
    const QString title = NSLocalizedString(QStringLiteral("Reminders"));
    HtmlBase html;
    const QString mediaFolder = HtmlBase::mediaFolder(path, title);
    html.creatDirWithPath(mediaFolder, HtmlBase::pagePath(path, title, QStringLiteral("Reminder.html")));
    ExportPath media(mediaFolder);
    // All three icons go in first, so an attachment named like one gets the
    // next free name; pictures show themselves, so the photo icon is spare.
    HtmlBase::copyIcon(media, QStringLiteral("pic_photo_preview.png"));
    const QString videoIcon = HtmlBase::copyIcon(media, QStringLiteral("preview_video.png"));
    const QString documentIcon = HtmlBase::copyIcon(media, QStringLiteral("pic_app_document.png"));

    html.writePageTop(title,
                                   QStringLiteral("align=center style=\"width:1000px;margin:0 auto; "
                                                  "word-break:break-all;word-wrap:break-word\""));
    html.tableBeginWithAttribute(QStringLiteral(
        "align=\"center\" cellspacing=0 style=\"table-layout:fixed; font-family:Arial; "
        "word-wrap:break-word;word-wrap:break-word;font-size:14px; color:#484848; border-top:rgb(255,255,255) 1px "
        "groove; border-left:rgb(255,255,255) 1px groove;\""));
    html.writeHeaderRow({QStringLiteral("Title"), QStringLiteral("List"), QStringLiteral("Status"), QStringLiteral("Reminder"),
         QStringLiteral("Flag Marks"), QStringLiteral("Priority"), QStringLiteral("Location"), QStringLiteral("URL"),
         QStringLiteral("Notes"), QStringLiteral("Attachment")},
        QStringLiteral("bgcolor=#D9EAF7 height = \"40\" style=\"border-bottom:rgb(255,255,255) 1px groove; "
                       "border-right: rgb(255,255,255) 1px groove\""),
        QStringLiteral("color=\"#474747\""), 1);

    const QString first = QStringLiteral("width=\"200\" ") + kCellStyle;
    const QString middle = QStringLiteral("width=\"150\" ") + kCellStyle;
    const QString last = QStringLiteral("width=\"170\" ") + kCellStyle;
    qsizetype done = 0;
    for (const IOSBaseItemPtr &item : reminders) {
        ++done;
        const auto reminder = item_cast<IOSReminderItem>(item);
        if (reminder) {
            const QString colour = HtmlBase::rowColour(*reminder);
            html.trBeginWithAttribute(QStringLiteral("align=left"));
            html.writeTextCell(first, colour, HtmlBase::localizedUnknown(reminder->title()));
            html.writeTextCell(middle, colour, reminder->list());
            html.writeTextCell(middle, colour,
                NSLocalizedString(reminder->completed() ? QStringLiteral("Complete") : QStringLiteral("Incomplete")));
            html.writeTextCell(middle, colour, reminder->strRemindDate());
            html.writeTextCell(middle, colour,
                                            reminder->hasFlag() ? QStringLiteral("YES") : QStringLiteral("NO"));
            html.writeTextCell(middle, colour, priorityText(reminder->priority()));
            html.writeTextCell(middle, colour, reminder->location());
            html.writeTextCell(middle, colour, reminder->url());
            html.writeTextCell(last, colour, reminder->note());
            // The tenth column: the attachments' pictures and links.
            html.tdBeginWithAttribute(QStringLiteral("class=\"myimg\" ") + last);
            for (const IOSBaseItemPtr &entry : reminder->attachments()) {
                const auto attachment = item_cast<IOSAttachmentItem>(entry);
                if (!attachment || !QFileInfo(attachment->localPath()).isFile())
                    continue;
                const QString name = HtmlBase::attachmentName(attachment->devicePath(), attachment->localPath());
                const QString copy = HtmlBase::copyNumbered(media, attachment->localPath(), name);
                if (copy.isEmpty())
                    continue;
                const QString copyName = QFileInfo(copy).fileName();
                const int kind = attachment->type();
                const QString picture = kind == 1 || kind == 7 ? copyName : kind == 2 ? videoIcon : documentIcon;
                // The link opens the copied file itself; videos and documents
                // show their kind's icon.
                html.writeMediaLink(copyName, picture, copyName);
                html.br();
            }
            html.tdEnd();
            html.trEnd();
        }
        if (progressHandler && progressHandler(1, 0))
            break;
    }
    return html.finishPage(QStringLiteral("Reminder export faild!"), false, done < reminders.size());
}
