#pragma once

#include "DataDisplaySource.h"

#include "Sifterkit/IOSDataType.h"

// The scan categories chosen before a scan (32-bit set). 1 alone means every
// category.
using BackupCategory = qint32;

enum : BackupCategory {
    BackupCategoryAll = 0x1,
    BackupCategoryPhoto = 0x2,
    BackupCategoryVideo = 0x4,
    BackupCategoryContact = 0x8,
    BackupCategoryMessage = 0x10,
    BackupCategoryCallHistory = 0x20,
    BackupCategoryFaceTime = 0x40,
    BackupCategoryVoiceMail = 0x80,
    BackupCategoryNote = 0x100,
    BackupCategoryReminder = 0x200,
    BackupCategoryCalendar = 0x400,
    BackupCategoryVoiceMemo = 0x800,
    BackupCategorySafariBookmark = 0x1000,
    BackupCategoryAppPhoto = 0x2000,
    BackupCategoryAppVideo = 0x4000,
    BackupCategoryAppAudio = 0x8000,
    BackupCategoryAppDocument = 0x10000,
    BackupCategoryWhatsApp = 0x20000,
    BackupCategoryViber = 0x40000,
    BackupCategoryKik = 0x80000,
    BackupCategoryLine = 0x100000,
    BackupCategoryWeChat = 0x400000,
    BackupCategoryBook = 0x800000,
    BackupCategorySafariHistory = 0x8000000,
    BackupCategoryICloudDrive = 0x10000000,
};

// The IOSDataType set of a category set; the reminder attachments are left
// out for the iCloud sources (3 and 4).
IOSDataType convertBackupCategoryToIOSDataType(BackupCategory category, DataDisplaySource source);

// The set a scan of that source uses: iTunes backups lose iCloud Drive, a
// device loses books and iCloud Drive when books were chosen; sources 3, 4
// and 6 keep the set; any other source keeps previous.
IOSDataType adjustIOSDataTypeForSource(IOSDataType converted, DataDisplaySource source, IOSDataType previous);
