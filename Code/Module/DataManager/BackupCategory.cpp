/*
 * Turns the categories chosen for a scan into the data types to read, then fits that set to the
 * source. The conversion joins the types of each chosen category through a table; the adjustment
 * is a separate step that takes the converted set and removes what the source does not use. Both
 * are pure functions without shared state.
 */
#include "BackupCategory.h"

#include <array>
#include <utility>

IOSDataType convertBackupCategoryToIOSDataType(BackupCategory category, DataDisplaySource source)
{
    // Tested for equality, not as a bit: 0x3 is not "all", and since 0x1 has no row in the table
    // it yields photos only.
    if (category == BackupCategoryAll)
        return IOSDataTypeAll;

    // One category can bring several types, mostly a kind of item plus its attachments. A category
    // without a row here adds nothing to the result.
    static constexpr std::array<std::pair<quint32, IOSDataType>, 24> table {{
        {BackupCategoryPhoto, IOSDataTypePhoto},
        {BackupCategoryVideo, IOSDataTypePhotoVideo},
        {BackupCategoryContact, IOSDataTypeContact},
        {BackupCategoryMessage, IOSDataTypeSMS | IOSDataTypeSMSAttachment},
        {BackupCategoryCallHistory, IOSDataTypeCallHistory},
        {BackupCategoryFaceTime, IOSDataTypeFaceTime},
        {BackupCategoryVoiceMail, IOSDataTypeVoiceMail},
        {BackupCategoryNote, IOSDataTypeNote | IOSDataTypeNoteAttachment},
        {BackupCategoryReminder, IOSDataTypeReminder | IOSDataTypeReminderAttachment},
        {BackupCategoryCalendar, IOSDataTypeCalendar | IOSDataTypeCalendarAttachment},
        {BackupCategoryVoiceMemo, IOSDataTypeVoiceMemo},
        {BackupCategorySafariBookmark, IOSDataTypeSafariBookmark},
        {BackupCategoryAppPhoto, IOSDataTypeAppPhoto},
        {BackupCategoryAppVideo, IOSDataTypeAppVideo},
        {BackupCategoryAppAudio, IOSDataTypeAppAudio},
        {BackupCategoryAppDocument, IOSDataTypeAppDocument},
        {BackupCategoryWhatsApp, IOSDataTypeWhatsApp | IOSDataTypeWhatsAppAttachment},
        {BackupCategoryViber, IOSDataTypeViber | IOSDataTypeViberCallHistory | IOSDataTypeViberAttachment},
        {BackupCategoryKik, IOSDataTypeKik | IOSDataTypeKikAttachment},
        {BackupCategoryLine, IOSDataTypeLine | IOSDataTypeLineAttachment},
        {BackupCategoryWeChat, IOSDataTypeWeChat | IOSDataTypeWeChatAttachment | IOSDataTypeWeChatContact},
        {BackupCategoryBook, IOSDataTypeBook},
        {BackupCategorySafariHistory, IOSDataTypeSafariHistory},
        {BackupCategoryICloudDrive, IOSDataTypeiCloudDisk},
    }};

    const quint32 bits = quint32(category);
    IOSDataType result = 0;
    for (const auto &[bit, types] : table) {
        if (bits & bit)
            result |= types;
    }
    // The mask can run after the loop because the reminder row alone brings in this type, so no
    // other category loses anything.
    if (bits & BackupCategoryReminder
        && (source == DataDisplaySourceICloud || source == DataDisplaySourceICloudBackup))
        result &= ~IOSDataType(IOSDataTypeReminderAttachment);
    return result;
}

IOSDataType adjustIOSDataTypeForSource(IOSDataType converted, DataDisplaySource source, IOSDataType previous)
{
    switch (source) {
    case DataDisplaySourceITunes:
        return converted & ~IOSDataType(IOSDataTypeiCloudDisk);
    case DataDisplaySourceDevice:
        // Without books in the set, iCloud Drive is left in it if it was chosen.
        if (converted & IOSDataTypeBook)
            return converted & ~IOSDataType(IOSDataTypeBook | IOSDataTypeiCloudDisk);
        return converted;
    case DataDisplaySourceICloud:
    case DataDisplaySourceICloudBackup:
    case DataDisplaySourceSocialApp:
        return converted;
    default:
        // Sources 0 and 5 end here: converted is ignored and the caller keeps the set it had.
        return previous;
    }
}
