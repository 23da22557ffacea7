#pragma once

#include "DataDisplaySource.h"
#include "UsageCategory.h"

#include <QString>

// The words the usage events use for a data source, in one table so every
// screen and the data layer name a source alike. Empty for a source that has
// none (no source, social apps).
namespace DataSourceEvents {
// The module of the core-function reports: "Device", "iTunes", "iCloud".
QString module(DataDisplaySource source);
// The category of the source's own events: RecoverFormDevice,
// RecoverFromiTunes, RecoverFromiCloud (None for a source that has none).
UsageCategory category(DataDisplaySource source);
// The action of the recover click in that category.
QString clickAction(DataDisplaySource source);
// The "DataType" action of a recovery to the device.
QString recoverAction(DataDisplaySource source);
// The "DataType" action of the selection of a recovery to the computer.
QString selectAction(DataDisplaySource source);
} // namespace DataSourceEvents
