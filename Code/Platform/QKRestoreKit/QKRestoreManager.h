#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

// The firmware library: firmware look-up in the catalogue, the checksum and
// unpacking of a firmware package, and the restore of a device in recovery or
// DFU mode. Every operation may block and is meant for a background thread.
class QKRestoreManager
{
public:
    // User-defaults key of the catalogue's address (http or https).
    static constexpr const char *CatalogURLKey = "FirmwareCatalogURL";

    // Catalogue answers for a product type; empty when unknown or when the
    // catalogue cannot be read.
    static QString getDeviceFirmwareDownUrl(const QString &productType);
    static QString getDeviceFirmwareVersion(const QString &productType);
    static QString getDeviceFirmwareSHA1Of(const QString &productType);

    // The three catalogue answers for a product type in one look-up, with
    // what became of it.
    enum CatalogAnswer {
        CatalogFound = 0,
        CatalogNotConfigured = 1, // no http or https address is set
        CatalogUnreachable = 2, // the catalogue could not be read
        CatalogNotListed = 3, // read, but it lists nothing for the product type
    };
    static CatalogAnswer lookUpFirmware(
        const QString &productType, QString *url, QString *version, QString *sha1);

    // What a firmware package says it is, from its build manifest: the product
    // types it supports and its iOS version. False when the package holds no
    // readable manifest naming both.
    static bool getFirmwareManifestInfo(const QString &path, QStringList *productTypes, QString *version);

    // SHA-1 of a file as lower-case hex; empty when it cannot be read.
    static QString getFirmwareSHA1From(const QString &path);

    // Unpacks a firmware package into folder. False when the package cannot
    // be read, an entry would land outside folder (absolute path, ".."
    // component, a link leading out or through another link), a name holds
    // control characters or direction marks, the declared sizes do not fit in
    // the room left or an entry's content is not its declared size, or
    // writing failed. Nothing is made outside folder.
    static bool unzipFirmwareFile(const QString &path, const QString &folder);

    // Restores the unpacked firmware in folder to the device whose identify
    // is given, which must be connected in recovery or DFU mode (advanceMode:
    // erase the user data). A device of the real backend is restored by the
    // restore tool (FirmwareRestoreTool), its result one of the tool's codes. Returns when the restore has
    // ended; its progress and result are read with getRootProgress.
    static void startRepairSystem(const QString &folder, bool advanceMode, const QString &deviceIdentify);
    // Follows the restore started by startRepairSystem (waiting a while for
    // it to begin) until it ends: progress gets each percentage on this
    // thread. Answers 0 for success, else the restore's error code.
    static int getRootProgress(
        const std::function<void(int)> &progress, const std::function<qint32()> &deviceState);

    // The restore log: one line per stage, a last line "ERROR: <n>" on failure.
    // A device that stops answering gets its line "ERROR: -1001" as soon as
    // the stall begins, so a watcher reading the log meanwhile sees it.
    static QString repairLogPath();

    // Forgets the catalogue read last and a failed read (a refresh asked by
    // the user). Tests: time-outs in milliseconds.
    static void clearCatalogCache();
    static void setNetworkTimeout(int msecs);
    static void setRestoreStartTimeout(int msecs);

    // Ends a restore that runs through the restore tool (a device of the
    // real backend): the tool is asked to stop, then killed after a while.
    static void stopRepairSystem();
    // The restore tool for devices of the real backend (Debian's
    // idevicerestore unless set; tests set a stand-in).
    static void setRestoreProgram(const QString &program);
};
