#pragma once

#include <QtGlobal>

// The source a scan reads. There is no 5.
using DataDisplaySource = quint64;

enum : DataDisplaySource {
    DataDisplaySourceNone = 0,
    DataDisplaySourceDevice = 1,
    DataDisplaySourceITunes = 2,
    DataDisplaySourceICloud = 3,
    DataDisplaySourceICloudBackup = 4,
    DataDisplaySourceSocialApp = 6,
};
