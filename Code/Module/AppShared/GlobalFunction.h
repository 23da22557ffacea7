#pragma once

#include "DataManager/ContactLabels.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>

#include <memory>
#include <optional>

class IOSDevice;
using IOSDevicePtr = std::shared_ptr<IOSDevice>;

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

    // The per-user temporary root that holds every working folder of a run:
    // made private to the user (mode 0700) on first use, removed as a whole
    // when the application quits.
    static QString getTempDir();
    static QString getBackupDir(); // <root>/DeviceBackup, created
    static QString restorePath(); // <root>/DeviceRestore, created
    static QString getDecryptedDir(); // <root>/DecryptedBackup, created
    static QString applicationSuportPath();
    static QString productDomainPath(); // application support / bundle identifier, created
    static QString logsPath(); // productDomainPath / Logs, created
    static QString iTunesBackupPath(); // application support / MobileSync/Backup, or empty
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

    static qint64 fileSizeWithPath(const QString &path); // the one item
    static qint64 fileSizeAtPath(const QString &path); // the whole tree

    static QString uniquePath(const QString &path);
    static QString exportFile(const QString &folder, const QString &fileName);
    static bool cpPath(
        const QString &sourcePath, const QString &savePath, const QString &nameStr = QString());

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
    // The running system's name and version, as reported ("Debian GNU/Linux 12 (bookworm)").
    static QString systemVersion();

    // Numeric text comparison: runs of digits compare by value, "12.10" > "12.9".
    // Answers <0, 0, >0; a strict weak order.
    static int compareVersion(const QString &a, const QString &b);
    static bool isDeviceAOrLater(const QString &productType);
    static bool isNeedUpdateITunes(const IOSDevicePtr &device);
    static bool isIOS13(const IOSDevicePtr &device);
    static bool isIOS15(const IOSDevicePtr &device);
    // Pure forms of the device tests, for callers that hold only the texts.
    static bool isNeedUpdateITunesFor(const QString &systemVersion, const QString &iTunesVersion,
        bool hasDevice, const QString &productType);
    static bool isIOSVersionAtLeast(const QString &iOSVersion, const QString &reference);
    static QString deviceModelForProductType(const QString &productType);

    static bool judgeCurrentNetwork();

    static void preventSleep();

    static void addScanDeiceID(const QString &deviceID);
    static int deviceScannedCount(const QString &deviceID);

    static QString gaDimension();
    static bool linkHasVersion();

    // ---------------------------------------------------------------------
    // Device-connection usage events (GlobalFunction.cpp)
    // ---------------------------------------------------------------------

    static void setRecv_DeviceConnect2Label(const QString &action); // empty: ignored
    static void setRecv_DeviceConnect3Label_1(const QString &part);
    static void setRecv_DeviceConnect3Label_2(const QString &part);
    static void setRecv_DeviceConnect3Label_3(const QString &part);
    static QString Recv_DeviceConnect2Label();
    static QString Recv_DeviceConnect3Label_1();
    static QString Recv_DeviceConnect3Label_2();
    static QString Recv_DeviceConnect3Label_3();
    static void resetRecv_DeviceLabel(); // clears the three parts, keeps the action
    // The label the event would carry now (empty: none).
    static QString recvDeviceConnectLabel();
    static void asyncSendRecv_DeviceConnectGA();
    static void asyncDeviceOnceConnected();
    // Tests: forget every stored part, the action and the once flag.
    static void resetDeviceConnectEventsForTesting();

    // ---------------------------------------------------------------------
    // Drawing: button styles, fonts, images, animations, dates and durations
    // (GlobalFunctionDrawing.cpp)
    // ---------------------------------------------------------------------

    // The filled look (theme fill, white title, no border) and the outlined
    // look (white fill, theme border and title) of the dialogs' buttons.
    static void setDefaultColorBtn(class QKColorButton *button);
    static void setBorderColorBtn(class QKColorButton *button);
    // Size in points (drawn as logical pixels); traitMask: 1 bold system face,
    // 2 medium system face, 3 italic sans, anything else the system face.
    static class QFont getFontWithSize(float size, qint64 traitMask);
    // A new styled text: the font, then the text colour, over range when given.
    static class AttributedString attributedStringWith(const QString &text,
        const std::optional<class QFont> &font, const std::optional<class QColor> &color,
        struct TextRange range);
    // A new image of exactly size, filled: the source is scaled to cover it and
    // what sticks out is cut off evenly. A null image for a null image.
    static class QImage resizeImage(const class QImage &image, const class QSizeF &size);
    // Shows the view and turns it endlessly about its centre, one turn a
    // second; a second call replaces the first. The view must have a
    // "rotationZ" property (QKImageView has) or be a QLabel with a pixmap.
    static void addAnimation(class QWidget *view, bool clockWise = true);
    // Stops the turning and hides the view.
    static void removeAnimation(class QWidget *view);
    // A new endless animation of "rotationZ" from 0 to -2 pi (clockwise) or
    // +2 pi, 1 s a turn; the caller owns it.
    static class QVariantAnimation *rotationAnimation(bool clockWise = true);
    // "yyyy-MM-dd" in local time; a null text for an invalid date.
    static QString displayYMDDate(const class QDateTime &date);
    // "mm:ss", or "HH:mm:ss" from one hour on; "00:00" for 0 and below.
    static QString formattedDurationTime(qint64 seconds);

    // ---------------------------------------------------------------------
    // Contact label texts (the data layer's ContactLabels)
    // ---------------------------------------------------------------------

    using ContactLabelType = ContactLabels::ContactLabelType;
    static QStringList standardLableStringWithType(ContactLabelType type)
    {
        return ContactLabels::standardLableStringWithType(type);
    }
    static QStringList localLableStringWithContactLableTyle(ContactLabelType type)
    {
        return ContactLabels::localLableStringWithContactLableTyle(type);
    }
    static QString convertContactLocalizedStrWithOrgLable(const QString &orgLabel, ContactLabelType type)
    {
        return ContactLabels::convertContactLocalizedStrWithOrgLable(orgLabel, type);
    }
};
