#pragma once

#include <QString>

// The process-wide table from a device's UDID to the firmware download
// address found for it, shared by the repair screens. Every access is
// serialised; created on first use and never emptied.
class RSDeviceArray
{
public:
    static void create();
    static QString valueForKey(const QString &udid);
    static void setValueForKey(const QString &url, const QString &udid);
    static bool exists();
};
