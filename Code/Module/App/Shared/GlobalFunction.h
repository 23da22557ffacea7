#pragma once

#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <optional>

class IOSDevice;

// The distribution channel of a build, from the Info.plist "WebMark" text.
using BrandKind = quint64;

// Class-level helpers shared by every screen: working folders, disk space,
// system facts, build channel, drawing styles and contact label texts.
// Each section is implemented in its own source file.
class GlobalFunction
{
public:
    GlobalFunction() = delete;

    // ---------------------------------------------------------------------
    // Working folders, files and disk space (GlobalFunction.cpp)
    // ---------------------------------------------------------------------

    // The per-user temporary root that holds every working folder of a run.
    // Not created here; removed as a whole when the application quits.
    static QString getTempDir();
    static QString getBackupDir();      // <root>/DeviceBackup, created
    static QString restorePath();       // <root>/DeviceRestore, created
    static QString getDecryptedDir();   // <root>/DecryptedBackup, created
    static QString applicationSuportPath();
    static QString productDomainPath(); // application support / bundle identifier, created
    static QString logsPath();          // productDomainPath / Logs, created
    static QString iTunesBackupPath();  // application support / MobileSync/Backup, or empty
    static QString documentBackupPath();
    static QString iCloudBackupPath();

    // Deletes a file or folder tree in the background; the path is free at
    // once (moved aside, or deleted in place when it cannot be moved).
    static void removePath(const QString &path);
    static void removeDeviceBackup();

    // 0 when 40 % of the free space of the volume of path ("/" when empty)
    // exceeds needBytes, else the shortfall in bytes.
    static qint64 isSpaceEnough(qint64 needBytes, const QString &path);
    static qint64 freeDiskSpace();
    // Free-space bucket ("0", "20", "50", "80", "100", "200", "500") in GB.
    static QString gaForFreeSpace(qint64 freeBytes);

    static qint64 fileSizeWithPath(const QString &path); // the one item
    static qint64 fileSizeAtPath(const QString &path);   // the whole tree

    static QString uniquePath(const QString &path);
    static QString exportFile(const QString &folder, const QString &fileName);
    static bool cpPath(const QString &sourcePath, const QString &savePath, const QString &nameStr = QString());

    // JSON text <-> QVariant trees (QVariantMap / QVariantList / scalars).
    static QVariant decodeJosnString(const QString &json);
    static QString encodeToJosnString(const QVariant &object);

    // Tests: free space reported for every volume (negative = a failed query;
    // unset = ask the file system).
    static void setFreeSpaceOverrideForTesting(std::optional<double> freeBytes);

    // ---------------------------------------------------------------------
    // System facts, versions and build channel (GlobalFunction.cpp)
    // ---------------------------------------------------------------------

    static BrandKind brandName();
    static bool allowUpdate();
    static QString bundelName();
    static bool isArabicLanguage();
    static QString iTunesVersion();
    static QString mobileDeviceVersion();
    static QString mobileDeviceSourceVersion();
    static QString systemVersion();

    // Numeric text comparison: runs of digits compare by value, "12.10" > "12.9".
    // Answers <0, 0, >0; a strict weak order.
    static int compareVersion(const QString &a, const QString &b);
    static bool isDeviceAOrLater(const QString &productType);
    static bool isNeedUpdateITunes(const IOSDevice *device);
    static bool isIOS13(const IOSDevice *device);
    static bool isIOS15(const IOSDevice *device);
    // Pure forms of the device tests, for callers that hold only the texts.
    static bool isNeedUpdateITunesFor(const QString &iTunesVersion, const QString &productType, bool hasDevice);
    static bool isIOSVersionAtLeast(const QString &iOSVersion, const QString &reference);
    static QString deviceModelForProductType(const QString &productType);

    static bool judgeCurrentNetwork();
    // Tests: force the network answer (unset = ask the system).
    static void setNetworkOverrideForTesting(std::optional<bool> reachable);

    static void preventSleep();
    static void killLanchITunes();

    static void addScanDeiceID(const QString &deviceID);
    static int deviceScannedCount(const QString &deviceID);

    static QString gaDimension();
    static bool linkHasVersion();

    // ---------------------------------------------------------------------
    // Drawing: button styles, fonts, images, animations, dates and durations
    // (declared and implemented by the UI layer, Code/Module/App/UI/GlobalFunctionDrawing.cpp)
    // ---------------------------------------------------------------------

    // ---------------------------------------------------------------------
    // Contact label texts
    // ---------------------------------------------------------------------
};
