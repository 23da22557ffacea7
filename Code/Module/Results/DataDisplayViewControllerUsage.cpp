// The results screen's usage reports: what the user chose to recover, what a
// scan found per data type, and the recover clicks.
#include "DataDisplayViewController.h"

#include "AppDataTypeEntity.h"

#include "AppShared/UsageEvent.h"
#include "DataManager/DataSourceEvents.h"
#include "DataManager/IOSDataManager.h"

#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSNoteItem.h"
#include "QKBaseLib/VXLog.h"

namespace {

// The labels of one data type in the three reports.
struct TypeLabels
{
    // Compared as a whole value by labelsFor, which returns the first match, so a second row for
    // the same type would have no effect.
    IOSDataType type;
    const char *selection; // Recover to Mac report, or nullptr
    const char *count; // scan-end report, or nullptr
    // Filled in by plain text replacement in GAClickRecoverTo, not by a printf call, so the marker
    // has to be spelled exactly "%ld".
    const char *click; // recover-click piece, "%ld" for the number
};

// The three columns are independent texts and often differ for one type, for example "PhotoVideo"
// in the first two and "Video(%ld)" in the third. A nullptr keeps the type out of that one report.
// The click column has no such escape: GAClickRecoverTo uses it without a test, so a new row must
// fill it.
const TypeLabels kLabels[] = {
    {IOSDataTypePhoto, "Photo", "Photo", "Photo(%ld)"},
    {IOSDataTypePhotoVideo, "PhotoVideo", "PhotoVideo", "Video(%ld)"},
    {IOSDataTypeAppPhoto, "App Photo", "AppPhoto", "AppPhoto(%ld)"},
    {IOSDataTypeAppAudio, "App Audio", "AppAudio", "AppAudio(%ld)"},
    {IOSDataTypeAppVideo, "App Video", "AppVideo", "AppVideo(%ld)"},
    {IOSDataTypeAppDocument, "App Document", "AppDocuments", "Document(%ld)"},
    {IOSDataTypeBook, "iBook", nullptr, "Book(%ld)"},
    {IOSDataTypeVoiceMemo, "VoiceMemo", "VoiceMemos", "VoiceMemo(%ld)"},
    {IOSDataTypeVoiceMail, "VoiceMail", "VoiceMails", "VoiceMail(%ld)"},
    {IOSDataTypeContact, "Contact", "Contact", "Contact(%ld)"},
    {IOSDataTypeCallHistory, "CallHistory", "Call History", "History(%ld)"},
    {IOSDataTypeFaceTime, "FaceTime", "FaceTime", "FaceTime(%ld)"},
    {IOSDataTypeSafariBookmark, "Safari", "SafariBookmarks", "Safari(%ld)"},
    {IOSDataTypeSafariHistory, "SafariHistory", "SafariHistory", "SafariHistory(%ld)"},
    {IOSDataTypeCalendar, "Calender", "Calendar", "Calendar(%ld)"},
    {IOSDataTypeReminder, "Reminder", "Reminder", "Reminder(%ld)"},
    {IOSDataTypeNote, "Note", "Note", "Note(%ld)"},
    {IOSDataTypeNoteAttachment, "Note Attachments", "NoteAttachements", "NoteAtta(%ld)"},
    {IOSDataTypeSMS, "Messages", "Message", "Message(%ld)"},
    {IOSDataTypeSMSAttachment, "Message Attachments", "MessageAttachements", "MessageAttachment(%ld)"},
    {IOSDataTypeWhatsApp, "WhatsApp Messages", "WhatsAppMessages", "WhatsApp(%ld)"},
    {IOSDataTypeWhatsAppAttachment, "WhatsApp Attachments", "WhatsAppAttachements", "AppAttachment(%ld)"},
    {IOSDataTypeKik, "Kik Messages", "KikMessages", "Kik(%ld)"},
    {IOSDataTypeKikAttachment, "Kik Attachments", "KikAttachements", "KikAttachment(%ld)"},
    {IOSDataTypeLine, "Line Messages", "LINE", "Line(%ld)"},
    {IOSDataTypeLineAttachment, "Line Attachments", "LINEAttachements", "LineAttachment(%ld)"},
    {IOSDataTypeViber, "Viber Messages", "ViberMessages", "Viber(%ld)"},
    {IOSDataTypeViberCallHistory, "Viber CallHistory", "ViberCalls", "ViberHistory(%ld)"},
    {IOSDataTypeViberAttachment, "Viber Attachments", "ViberAttachements", "ViberAttachment(%ld)"},
    {IOSDataTypeWeChat, "WeChat Messages", "Wechat", "WeChat(%ld)"},
    {IOSDataTypeWeChatAttachment, "WeChat Attachments", "WechatAttachements", "WeChatAttachment(%ld)"},
    {IOSDataTypeCalendarAttachment, "Calender Attachments", "CalendarAttachements", "CalendarAtta(%ld)"},
    {IOSDataTypeReminderAttachment, "Reminder Attachments", "ReminderAttachements",
        "ReminderAttachment(%ld)"},
    {IOSDataTypeWhatsAppBusiness, nullptr, nullptr, "WhatsAppBusiness(%ld)"},
    {IOSDataTypeWhatsAppBusinessAttachment, nullptr, nullptr, "WhatsAppBusinessAttachment(%ld)"},
    {IOSDataTypeWeChatContact, "WeChat Contact", "WeChat Contacts", "WeChatContact(%ld)"},
    {IOSDataTypeiCloudDisk, "iCloud Disk", nullptr, "iCloud(%ld)"},
};

// Returns a pointer into the static table, which stays valid and must not be freed, or nullptr for
// a type without a row. A mask that combines several types does not find the rows of its parts.
const TypeLabels *labelsFor(IOSDataType type)
{
    for (const TypeLabels &labels : kLabels) {
        if (labels.type == type)
            return &labels;
    }
    return nullptr;
}

} // namespace

// Collects the labels of the models that have a selection, then sends one DataType event per label
// and one click event for the whole choice. Without a manager the list stays empty, but the click
// event is still sent if the source has an action.
void DataDisplayViewController::dataRecoverCollection()
{
    IOSDataManager *manager = currentDataManager();
    const DataDisplaySource source = dataDisplaySource();
    QStringList chosen;
    if (manager) {
        for (IOSBaseModel *model : manager->dataModels()) {
            if (model->selectedItems().isEmpty())
                continue;
            // A type without a selection label adds nothing to the list but still reaches the
            // contact and message test below.
            if (const TypeLabels *labels = labelsFor(model->type()); labels && labels->selection)
                chosen.append(QString::fromLatin1(labels->selection));
            const QString contact = QStringLiteral("RecoverToPC001");
            const QString message = QStringLiteral("RecoverToPC");
            // Sent inside the loop, before the action is known, so these two events go out even
            // for a source that has no select action.
            if (model->type() == IOSDataTypeContact)
                UsageEvent::send(UsageCategory::RecoverProportion, QStringLiteral("Contact"), contact);
            else if (model->type() == IOSDataTypeSMS)
                UsageEvent::send(UsageCategory::RecoverProportion, QStringLiteral("Message"), message);
        }
    }
    const QString action = DataSourceEvents::selectAction(source);
    if (action.isEmpty())
        return;
    for (const QString &label : std::as_const(chosen))
        UsageEvent::send(UsageCategory::DataType, action, label);
    // These two sources send the click without a label. The others add the chosen labels, for
    // example "Photo/Note", or "Null" when there are none.
    if (source == DataDisplaySourceDevice || source == DataDisplaySourceITunes) {
        UsageEvent::send(DataSourceEvents::category(source), DataSourceEvents::clickAction(source));
    } else {
        const QString joined = chosen.isEmpty() ? QStringLiteral("Null") : chosen.join(QLatin1Char('/'));
        UsageEvent::send(DataSourceEvents::category(source), DataSourceEvents::clickAction(source), joined);
    }
}

// Reports the result of one model: the number of items found, the number deleted and the version
// from the manager. Nothing is sent for a null model, a type without a count label or a type the
// user did not select.
void DataDisplayViewController::collectionGAWhileParserFinesherWithModel(IOSBaseModel *model)
{
    if (!model)
        return;
    const DataDisplaySource source = dataDisplaySource();
    // The fallback for every source that the tests below do not name.
    UsageCategory category = UsageCategory::iTunesBackupDataNumber;
    if (source == DataDisplaySourceICloud || source == DataDisplaySourceICloudBackup)
        category = UsageCategory::iCloudDataNumber;
    else if (source == DataDisplaySourceDevice)
        category = UsageCategory::DeviceDataNumber;
    const IOSDataType type = model->type();
    const TypeLabels *labels = labelsFor(type);
    // All bits of the type must be selected, not just one. With type 0x6 and selection 0x2 the
    // result is 0x2, which differs from 0x6, so nothing is reported; a test for non-zero would let
    // it through.
    if (!labels || !labels->count || (m_selectedDataType & type) != type)
        return;
    const QString label = QString::fromLatin1(labels->count);
    const qint64 count = model->count();
    // Notes send one more event first: the highest number of attachments in a single note. Notes
    // with 2, 0 and 5 attachments give "5", and "0" is sent if none has any.
    if (type == IOSDataTypeNote && count > 0) {
        qint64 most = 0;
        for (const IOSBaseItemPtr &item : model->items()) {
            const auto note = item_cast<IOSNoteItem>(item);
            if (!note)
                continue;
            qint64 attachments = 0;
            for (const IOSNoteContent &content : note->contents()) {
                // A content entry is a variant, so entries of another kind are passed over, and so
                // is an attachment entry whose pointer is null.
                if (const auto *entry = std::get_if<std::shared_ptr<IOSAttachmentItem>>(&content);
                    entry && *entry)
                    ++attachments;
            }
            most = std::max(most, attachments);
        }
        const QString text = QString::number(most);
        UsageEvent::send(category, QStringLiteral("NoteAttachements-Photo"), text);
    }
    VXLog::shared()->writeData(QStringLiteral("type:%1 count:%2").arg(label).arg(count));
    // Without a manager the version is empty, and the text becomes for example "(, 3, 10)" for 3
    // deleted of 10 counted.
    const QString version = currentDataManager() ? currentDataManager()->version() : QString();
    const QString text = QStringLiteral("(%1, %2, %3)").arg(version).arg(model->deletedCount()).arg(count);
    UsageEvent::send(category, label, text);
}

// Sends one event for a recover click with the number of selected entries per type and the
// destination. A source without a module name sends nothing.
void DataDisplayViewController::GAClickRecoverTo(const QString &destination)
{
    const QString sourceText = DataSourceEvents::module(dataDisplaySource());
    if (sourceText.isEmpty())
        return;
    QStringList pieces;
    if (IOSDataManager *manager = currentDataManager()) {
        for (IOSBaseModel *model : manager->dataModels()) {
            const TypeLabels *labels = labelsFor(model->type());
            if (!labels)
                continue;
            // Grouped types list their selected files flat, so both counting
            // rules of the report come to the number of selected entries.
            const qint64 n = model->selectedItems().size();
            // Types with nothing selected are left out, so 12 photos and 3 notes give
            // "Photo(12),Note(3)". With no selection at all the joined text is empty, but the
            // event is still sent.
            if (n > 0)
                pieces.append(
                    QString::fromLatin1(labels->click).replace(QStringLiteral("%ld"), QString::number(n)));
        }
    }
    UsageEvent::reportCoreFunction(QStringLiteral("null"), sourceText, 0, UsageCategory::iCloud,
        QStringLiteral("ClickRecover"), {pieces.join(QLatin1Char(',')), destination});
}
