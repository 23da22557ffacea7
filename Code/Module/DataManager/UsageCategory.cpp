/*
 * Turns a usage category into its stored name by using the enumerator's numeric value as an index
 * into a constant table. Nothing is searched at run time, so the lookup relies on the rows
 * standing in enum order, which a compile-time check enforces. A new category therefore needs an
 * enumerator and a row at the same position.
 */
#include "UsageCategory.h"

#include <iterator>

namespace {

struct Entry
{
    UsageCategory category;
    const char *name;
};

// The spellings are the stored ones ("RecoverFormDevice" included).
constexpr Entry kCategories[] = {
    {UsageCategory::None, ""},
    {UsageCategory::AnalyzingDevice, "AnalyzingDevice"},
    {UsageCategory::AppSituation, "AppSituation"},
    {UsageCategory::ConnectSuccess, "ConnectSuccess"},
    {UsageCategory::CrashRate, "CrashRate"},
    {UsageCategory::DataType, "DataType"},
    {UsageCategory::Device, "Device"},
    {UsageCategory::DeviceConnectSuccess, "DeviceConnectSuccess"},
    {UsageCategory::DeviceDataNumber, "DeviceDataNumber"},
    {UsageCategory::FunctionClickFromHome, "FunctionClickFromHome"},
    {UsageCategory::iCloud, "iCloud"},
    {UsageCategory::iCloudDataNumber, "iCloudDataNumber"},
    {UsageCategory::iTunesBackupDataNumber, "iTunesBackupDataNumber"},
    {UsageCategory::Mac, "Mac"},
    {UsageCategory::RecoverFormDevice, "RecoverFormDevice"},
    {UsageCategory::RecoverFromiCloud, "RecoverFromiCloud"},
    {UsageCategory::RecoverFromiTunes, "RecoverFromiTunes"},
    {UsageCategory::RecoverProportion, "RecoverProportion"},
    {UsageCategory::RecoveryRate, "RecoveryRate"},
    {UsageCategory::RecoveryRateiCloud, "RecoveryRateiCloud"},
    {UsageCategory::ScanRecord, "ScanRecord"},
    {UsageCategory::SelectAppCategory, "SelectAppCategory"},
    {UsageCategory::SystemRepair, "SystemRepair"},
};

constexpr bool inEnumOrder()
{
    for (std::size_t i = 0; i < std::size(kCategories); ++i) {
        if (std::size_t(kCategories[i].category) != i)
            return false;
    }
    // SystemRepair has the value 22, so 23 rows are expected. The check takes it as the last
    // enumerator; one added after it has to take its place here.
    return std::size(kCategories) == std::size_t(UsageCategory::SystemRepair) + 1;
}
static_assert(inEnumOrder(), "every category has one entry, in the order of the enum");

} // namespace

QString usageCategoryName(UsageCategory category)
{
    // A negative value would turn into a huge index, so the single comparison below covers both
    // ends. Out of range gives a null string, while None gives an empty one.
    const auto index = std::size_t(category);
    return index < std::size(kCategories) ? QString::fromLatin1(kCategories[index].name) : QString();
}
