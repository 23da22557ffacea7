/*
 * Maps a data source to the fixed words of its usage events. Every public function goes through
 * labelsOf, which picks one of three constant rows, and reads a single field of that row; a source
 * without a row comes out as an empty string or as UsageCategory::None.
 */
#include "DataSourceEvents.h"

namespace {

struct Labels
{
    const char *module;
    UsageCategory category;
    const char *click;
    const char *recover;
    const char *select;
};

// The rows are function-local statics, so the returned pointer stays valid after the call. Null
// stands for a source without labels and must be checked before use.
const Labels *labelsOf(DataDisplaySource source)
{
    static const Labels device {"Device", UsageCategory::RecoverFormDevice, "DevcieClickRecover",
        "DataTypeFromDeviceRecover", "DataTypeFromDeviceRecover"};
    static const Labels iTunes {"iTunes", UsageCategory::RecoverFromiTunes, "iTunesClickRecover",
        "DataTypeFromiTunesRecover", "DataTypeFromiTunesRecover"};
    // The one row whose recover and select actions differ; both iCloud sources share it.
    static const Labels iCloud {"iCloud", UsageCategory::RecoverFromiCloud, "iCloudClickRecover",
        "DataTypeFromiCloudRecover", "DataTypeFromiCloudSelect"};
    switch (source) {
    case DataDisplaySourceDevice:
        return &device;
    case DataDisplaySourceITunes:
        return &iTunes;
    case DataDisplaySourceICloud:
    case DataDisplaySourceICloudBackup:
        return &iCloud;
    default:
        return nullptr;
    }
}

// field is a pointer to member, so one null check serves all the text columns.
QString text(DataDisplaySource source, const char *Labels::*field)
{
    const Labels *labels = labelsOf(source);
    return labels ? QString::fromLatin1(labels->*field) : QString();
}

} // namespace

QString DataSourceEvents::module(DataDisplaySource source)
{
    return text(source, &Labels::module);
}

UsageCategory DataSourceEvents::category(DataDisplaySource source)
{
    const Labels *labels = labelsOf(source);
    return labels ? labels->category : UsageCategory::None;
}

QString DataSourceEvents::clickAction(DataDisplaySource source)
{
    return text(source, &Labels::click);
}

QString DataSourceEvents::recoverAction(DataDisplaySource source)
{
    return text(source, &Labels::recover);
}

QString DataSourceEvents::selectAction(DataDisplaySource source)
{
    return text(source, &Labels::select);
}
