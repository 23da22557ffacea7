#pragma once

#include <QString>

// The categories of the usage events. Every event names its category through
// this table, so a category is spelled in one place.
enum class UsageCategory {
    None, // no category (a data source that has none); its name is empty
    AnalyzingDevice,
    AppSituation,
    ConnectSuccess,
    CrashRate,
    DataType,
    Device,
    DeviceConnectSuccess,
    DeviceDataNumber,
    FunctionClickFromHome,
    iCloud,
    iCloudDataNumber,
    iTunesBackupDataNumber,
    Mac,
    RecoverFormDevice,
    RecoverFromiCloud,
    RecoverFromiTunes,
    RecoverProportion,
    RecoveryRate,
    RecoveryRateiCloud,
    ScanRecord,
    SelectAppCategory,
    SystemRepair,
};

// The name the events carry ("RecoverFromiTunes").
QString usageCategoryName(UsageCategory category);
