#pragma once

#include "BackupNoCFS.h"

// The flow the scan screen picks for a device below iOS 13: it behaves
// exactly like BackupNoCFS.
class BackupBelow13 : public BackupNoCFS
{
    Q_OBJECT
public:
    using BackupNoCFS::BackupNoCFS;
};
