/*
 * Answers questions about the build, the installed software and the connected device, and collects
 * the parts of the device-connection usage event. Version questions go through compareVersion,
 * which splits both texts into tokens and compares them pair by pair; the iTunes, iOS and device
 * model tests are built on it. Build facts come from the Info.plist through MainBundle. The event
 * parts and the scan counts are process-wide, each group behind its own mutex. Callers store the
 * action and parts first, then asyncSendRecv_DeviceConnectGA joins them into a label and sends it
 * if the network is reachable.
 */
#include "GlobalFunction.h"

#include "SleepInhibitor.h"
#include "UsageEvent.h"

#include "QKLibrary/DeviceOnlineManager.h"
#include "Handsetlink/IOSDevice.h"
#include "QKBaseLib/Helper.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/Localizable.h"
#include "Foundation/MainBundle.h"
#include "Foundation/PropertyList.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QSysInfo>

// System facts, versions, build channel and the device-connection usage events.

namespace {

void logLine(const QString &text)
{
    VXLog::shared()->writeData(text);
}

// Numeric text comparison: runs of digits compare by value, other characters
// one by one; trailing ".0" parts count as missing (13 == 13.0).
struct VersionToken
{
    // True for a run of ASCII digits; digits of other scripts count as ordinary characters.
    bool number = false;
    QString text; // digits without leading zeros, or the character run
};

// Cuts the text into alternating runs of digits and other characters: "iPhone11,1" becomes
// "iPhone", "11", ",", "1".
QList<VersionToken> tokenize(const QString &s)
{
    QList<VersionToken> tokens;
    int i = 0;
    while (i < s.size()) {
        VersionToken t;
        t.number = s.at(i).isDigit() && s.at(i).unicode() < 128;
        int j = i;
        // The character at i matches its own kind, so at least one is consumed. The outer loop
        // therefore moves on, and no token is empty, which compareTokens relies on when it reads
        // the first character.
        while (j < s.size() && ((s.at(j).isDigit() && s.at(j).unicode() < 128) == t.number))
            ++j;
        t.text = s.mid(i, j - i);
        if (t.number) {
            int k = 0;
            // Stops before the last digit, so "007" becomes "7" but "000" still leaves "0".
            while (k < t.text.size() - 1 && t.text.at(k) == QLatin1Char('0'))
                ++k;
            t.text = t.text.mid(k);
        }
        tokens.append(t);
        i = j;
    }
    // Missing parts count as 0: drop trailing ".0" pairs.
    while (tokens.size() >= 3 && tokens.last().number && tokens.last().text == QLatin1String("0")
        && !tokens.at(tokens.size() - 2).number && tokens.at(tokens.size() - 2).text == QLatin1String("."))
        tokens.resize(tokens.size() - 2);
    // "13.0.0" has shrunk from five tokens to one by now, while "13.0.1" keeps all five. A lone
    // "0" stays, as the loop needs at least three tokens.
    return tokens;
}

int compareTokens(const VersionToken &a, const VersionToken &b)
{
    if (a.number && b.number) {
        // Without leading zeros the longer run is the larger number, and runs of equal length
        // order as text. Nothing is converted to an integer, so a very long run cannot overflow.
        if (a.text.size() != b.text.size())
            return a.text.size() < b.text.size() ? -1 : 1;
        return a.text.compare(b.text);
    }
    if (!a.number && !b.number)
        return a.text.compare(b.text);
    // A digit run against other characters: order by the first character.
    const QChar ca = a.number ? QLatin1Char('0') : a.text.at(0);
    // A digit run stands in as '0', so it sorts after "." or "," and before letters.
    const QChar cb = b.number ? QLatin1Char('0') : b.text.at(0);
    if (ca != cb)
        return ca < cb ? -1 : 1;
    // Tokens made by tokenize do not get here, as a character run never starts with an ASCII
    // digit; the line keeps the order complete.
    return a.number ? -1 : 1;
}

// Device-connection usage event parts.
struct DeviceConnectEvent
{
    // Guards all the fields below; hold it for reads as well as writes.
    QMutex mutex;
    QString action, part1, part2, part3;
    // Set by the first asyncDeviceOnceConnected and cleared only by the reset for tests.
    bool onceHandled = false;
};

DeviceConnectEvent &deviceConnectEvent()
{
    static DeviceConnectEvent e;
    return e;
}

QMutex &scanCountMutex()
{
    static QMutex mutex;
    return mutex;
}

// Scans per device ID in this run. Callers must hold scanCountMutex while they use the returned
// reference.
QHash<QString, int> &scanCounts()
{
    static QHash<QString, int> counts;
    return counts;
}

} // namespace

// ---------------------------------------------------------------------------
// System facts, versions and build channel
// ---------------------------------------------------------------------------

BrandKind GlobalFunction::brandName()
{
    // The match is exact and case-sensitive. Kinds 4 and 5 each accept two spellings, and any
    // other text gives 0.
    const QString mark = MainBundle::stringForInfoDictionaryKey(QStringLiteral("WebMark"));
    if (mark == QLatin1String("Net"))
        return 1;
    if (mark == QLatin1String("Bing"))
        return 2;
    if (mark == QLatin1String("Yahoo"))
        return 3;
    if (mark == QLatin1String("Sablewyn") || mark == QLatin1String("SablewynNet"))
        return 4;
    if (mark == QLatin1String("Pellowarden") || mark == QLatin1String("tarnvalesoft"))
        return 5;
    if (mark == QLatin1String("Custom"))
        return 6;
    return 0;
}

bool GlobalFunction::allowUpdate()
{
    // A value that is absent or not a number converts to 0, so updates are allowed unless the key
    // holds a non-zero number or true.
    return MainBundle::objectForInfoDictionaryKey(QStringLiteral("DisableUpdate")).toLongLong() == 0;
}

QString GlobalFunction::bundelName()
{
    return MainBundle::bundleName();
}

bool GlobalFunction::isArabicLanguage()
{
    return Localizable::isArabicLanguage();
}

// A missing file, a file that does not hold a dictionary and a missing key all come back as an
// empty text, so callers need just one test.
static QString versionFileValue(const QString &file, const QString &key)
{
    if (!QFileInfo::exists(file))
        return QString();
    return PropertyList::readFile(file).toMap().value(key).toString();
}

// Empty when iTunes is not at this fixed path; isNeedUpdateITunesFor takes that as needing an
// update.
QString GlobalFunction::iTunesVersion()
{
    return versionFileValue(
        QStringLiteral("/Applications/iTunes.app/Contents/version.plist"), QStringLiteral("CFBundleVersion"));
}

QString GlobalFunction::mobileDeviceVersion()
{
    return versionFileValue(
        QStringLiteral(
            "/System/Library/PrivateFrameworks/MobileDevice.framework/Versions/A/Resources/version.plist"),
        QStringLiteral("CFBundleVersion"));
}

QString GlobalFunction::mobileDeviceSourceVersion()
{
    return versionFileValue(
        QStringLiteral(
            "/System/Library/PrivateFrameworks/MobileDevice.framework/Versions/A/Resources/version.plist"),
        QStringLiteral("SourceVersion"));
}

QString GlobalFunction::systemVersion()
{
    const QString name = QSysInfo::prettyProductName();
    // Without a pretty name, the product type and version are joined by a space.
    return name.isEmpty() ? QSysInfo::productType() + QLatin1Char(' ') + QSysInfo::productVersion() : name;
}

int GlobalFunction::compareVersion(const QString &a, const QString &b)
{
    const QList<VersionToken> ta = tokenize(a);
    const QList<VersionToken> tb = tokenize(b);
    const qsizetype n = qMin(ta.size(), tb.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int c = compareTokens(ta.at(i), tb.at(i));
        // The first differing pair decides. QString::compare may return any magnitude, so the
        // result is brought down to -1 or 1.
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    if (ta.size() == tb.size())
        return 0;
    // All shared tokens are equal, so the longer text is the later version: "12.5" comes before
    // "12.5.1". "13" and "13.0" have already come out equal, because tokenize drops the trailing
    // zero part.
    return ta.size() < tb.size() ? -1 : 1;
}

bool GlobalFunction::isDeviceAOrLater(const QString &productType)
{
    if (productType.isEmpty() || productType.contains(QLatin1String("iPod")))
        return false;
    // iPads need their own reference, since against an iPhone one the family names would decide
    // before the numbers. "iPhone10,6" against "iPhone11,1" gives 10 < 11, so false; "iPhone12,1"
    // gives true.
    const QString reference = productType.startsWith(QLatin1String("iPad")) ? QStringLiteral("iPad8,1")
                                                                            : QStringLiteral("iPhone11,1");
    return compareVersion(productType, reference) >= 0;
}

bool GlobalFunction::isNeedUpdateITunesFor(
    const QString &systemVersion, const QString &iTunesVersion, bool hasDevice, const QString &productType)
{
    // The order of the tests matters: from system 10.15 on no update is asked for, even when the
    // iTunes version is empty.
    if (compareVersion(systemVersion, QStringLiteral("10.15")) >= 0)
        return false;
    // This minimum holds with or without a device.
    if (iTunesVersion.isEmpty() || compareVersion(iTunesVersion, QStringLiteral("12.5.1")) < 0)
        return true;
    if (!hasDevice)
        return false;
    // Newer devices raise the minimum to 12.8.0. With system 10.14 and iTunes 12.7.4, "iPhone11,2"
    // needs the update and "iPhone10,6" does not.
    return isDeviceAOrLater(productType) && compareVersion(iTunesVersion, QStringLiteral("12.8.0")) < 0;
}

bool GlobalFunction::isNeedUpdateITunes(const IOSDevicePtr &device)
{
    // The gate compares against the media library's system versions, which
    // do not apply here: the helper answers a version that passes them.
    return isNeedUpdateITunesFor(Helper::macOSVersion(), iTunesVersion(), device != nullptr,
        device ? device->deviceType() : QString());
}

bool GlobalFunction::isIOSVersionAtLeast(const QString &iOSVersion, const QString &reference)
{
    // An unknown version counts as new enough, so isIOS13 and isIOS15 answer true for a null
    // device.
    if (iOSVersion.isEmpty())
        return true;
    return compareVersion(iOSVersion, reference) >= 0;
}

// True for 13 and everything later: "13.0" equals the reference, "12.5" falls below it.
bool GlobalFunction::isIOS13(const IOSDevicePtr &device)
{
    return isIOSVersionAtLeast(device ? device->iOSVersion() : QString(), QStringLiteral("13"));
}

bool GlobalFunction::isIOS15(const IOSDevicePtr &device)
{
    return isIOSVersionAtLeast(device ? device->iOSVersion() : QString(), QStringLiteral("15"));
}

QString GlobalFunction::deviceModelForProductType(const QString &productType)
{
    return DeviceOnlineManager::shared()->deviceTypeForProductType(productType);
}

bool GlobalFunction::judgeCurrentNetwork()
{
    // The log line says WIFI whenever the helper reports a connection; the kind of link is not
    // looked at here.
    const bool reachable = Helper::isConnectNetwork();
    logLine(QStringLiteral("NetWork:%1")
                .arg(reachable ? QStringLiteral("WIFI") : QStringLiteral("当前无网路连接")));
    return reachable;
}

void GlobalFunction::preventSleep()
{
    // Held for the whole run through the desktop's services; released at quit.
    SleepInhibitor::shared()->inhibit(QStringLiteral("Describe Activity Type"));
}

void GlobalFunction::addScanDeiceID(const QString &deviceID)
{
    if (deviceID.isEmpty())
        return;
    QMutexLocker lock(&scanCountMutex());
    // operator[] inserts a new ID with 0, so its first scan makes the count 1.
    scanCounts()[deviceID] += 1;
}

int GlobalFunction::deviceScannedCount(const QString &deviceID)
{
    if (deviceID.isEmpty())
        return 0;
    QMutexLocker lock(&scanCountMutex());
    // value() does not insert, so asking about an unknown ID answers 0 and leaves the table
    // unchanged.
    return scanCounts().value(deviceID, 0);
}

QString GlobalFunction::gaDimension()
{
    // Starts with "&" so that it can follow other query parameters. cd3 carries the raw "WebMark"
    // text, not the number from brandName.
    return QStringLiteral("&cd1=") + MainBundle::shortVersion() + QStringLiteral("&cd3=")
        + MainBundle::stringForInfoDictionaryKey(QStringLiteral("WebMark")) + QStringLiteral("&cd4=")
        + NSLocalizedString(QStringLiteral("Language"));
}

bool GlobalFunction::linkHasVersion()
{
    // Must be exactly 1; an absent key answers false.
    return MainBundle::objectForInfoDictionaryKey(QStringLiteral("LinkHasVersion")).toLongLong() == 1;
}

// ---------------------------------------------------------------------------
// Device-connection usage events
// ---------------------------------------------------------------------------

void GlobalFunction::setRecv_DeviceConnect2Label(const QString &action)
{
    if (action.isEmpty())
        return;
    QMutexLocker lock(&deviceConnectEvent().mutex);
    deviceConnectEvent().action = action;
}

// Unlike the action, an empty part is stored, which takes that part out of the label.
void GlobalFunction::setRecv_DeviceConnect3Label_1(const QString &part)
{
    QMutexLocker lock(&deviceConnectEvent().mutex);
    deviceConnectEvent().part1 = part;
}

void GlobalFunction::setRecv_DeviceConnect3Label_2(const QString &part)
{
    QMutexLocker lock(&deviceConnectEvent().mutex);
    deviceConnectEvent().part2 = part;
}

void GlobalFunction::setRecv_DeviceConnect3Label_3(const QString &part)
{
    QMutexLocker lock(&deviceConnectEvent().mutex);
    deviceConnectEvent().part3 = part;
}

QString GlobalFunction::Recv_DeviceConnect2Label()
{
    QMutexLocker lock(&deviceConnectEvent().mutex);
    return deviceConnectEvent().action;
}

QString GlobalFunction::Recv_DeviceConnect3Label_1()
{
    QMutexLocker lock(&deviceConnectEvent().mutex);
    return deviceConnectEvent().part1;
}

QString GlobalFunction::Recv_DeviceConnect3Label_2()
{
    QMutexLocker lock(&deviceConnectEvent().mutex);
    return deviceConnectEvent().part2;
}

QString GlobalFunction::Recv_DeviceConnect3Label_3()
{
    QMutexLocker lock(&deviceConnectEvent().mutex);
    return deviceConnectEvent().part3;
}

void GlobalFunction::resetRecv_DeviceLabel()
{
    // One lock covers all three, so no reader sees a half-cleared label.
    QMutexLocker lock(&deviceConnectEvent().mutex);
    deviceConnectEvent().part1.clear();
    deviceConnectEvent().part2.clear();
    deviceConnectEvent().part3.clear();
}

QString GlobalFunction::recvDeviceConnectLabel()
{
    QMutexLocker lock(&deviceConnectEvent().mutex);
    // The fields are read directly because the mutex is not recursive: calling the getters here
    // would lock it again and deadlock.
    const DeviceConnectEvent &e = deviceConnectEvent();
    // This action has a fixed label, whatever the parts hold.
    if (e.action == QLatin1String("BeforeEnterDeviceConnect"))
        return QStringLiteral("SelectDataType");
    QString label;
    if (!e.part1.isEmpty()) {
        // "_NULL" keeps the second place filled once there is a first part: "A", empty, "C" gives
        // "A_NULL_C", and "A" alone gives "A_NULL".
        label = e.part1 + (e.part2.isEmpty() ? QStringLiteral("_NULL") : QStringLiteral("_") + e.part2);
        if (!e.part3.isEmpty())
            label += QStringLiteral("_") + e.part3;
    } else if (!e.part2.isEmpty()) {
        // Without a first part no placeholder is added: "B" and "C" give "B_C".
        label = e.part2;
        if (!e.part3.isEmpty())
            label += QStringLiteral("_") + e.part3;
    } else {
        // Only the third part is left; if it is empty too, the label is empty and the event goes
        // out without one.
        label = e.part3;
    }
    return label;
}

void GlobalFunction::asyncSendRecv_DeviceConnectGA()
{
    const QString label = recvDeviceConnectLabel();
    // Offline, the event is dropped rather than queued, and the stored parts stay as they are.
    if (!Helper::isConnectNetwork())
        return;
    if (label.isEmpty())
        UsageEvent::send(UsageCategory::DeviceConnectSuccess, Recv_DeviceConnect2Label());
    else
        UsageEvent::send(UsageCategory::DeviceConnectSuccess, Recv_DeviceConnect2Label(), label);
}

void GlobalFunction::asyncDeviceOnceConnected()
{
    {
        // The inner block releases the lock before the network check and the send, so other
        // threads using the event parts do not wait for them.
        QMutexLocker lock(&deviceConnectEvent().mutex);
        if (deviceConnectEvent().onceHandled)
            return;
        // Test and set happen under one lock, so just one of several simultaneous callers goes on.
        // The flag is set before the network check, so a first connection made offline uses up the
        // event.
        deviceConnectEvent().onceHandled = true;
    }
    if (Helper::isConnectNetwork())
        UsageEvent::send(UsageCategory::ConnectSuccess, QStringLiteral("DeviceRecognize"));
}

// The scan counts are separate state and are not reset here.
void GlobalFunction::resetDeviceConnectEventsForTesting()
{
    QMutexLocker lock(&deviceConnectEvent().mutex);
    DeviceConnectEvent &e = deviceConnectEvent();
    e.action.clear();
    e.part1.clear();
    e.part2.clear();
    e.part3.clear();
    e.onceHandled = false;
}
