#pragma once

#include <QList>
#include <QString>

#include <memory>

// A device in recovery or DFU mode as the USB bus shows it.
struct RecoveryModeDevice
{
    quint64 ecid = 0; // the chip's unique id, as lockdownd's UniqueChipID
    bool dfu = false; // DFU mode rather than recovery mode
    QString serialNumber;
    QString productType; // "iPhone10,3", from the chip and board ids; empty when unknown
};

// Devices in recovery or DFU mode, which the multiplexing daemon does not
// list, and the commands that leave recovery mode. Every call may block
// briefly; any thread. The real one is libirecovery's; tests use a double.
class RecoveryModeLink
{
public:
    virtual ~RecoveryModeLink() = default;
    // The devices in recovery or DFU mode now.
    virtual QList<RecoveryModeDevice> devices() = 0;
    // Commands to the device in recovery mode with that ECID: 0 done, else
    // the link's error code.
    virtual int setEnvironment(quint64 ecid, const QString &name, const QString &value) = 0;
    virtual int saveEnvironment(quint64 ecid) = 0;
    virtual int reboot(quint64 ecid) = 0;

    // libirecovery's view of the USB bus.
    static std::unique_ptr<RecoveryModeLink> createIrecovery();
};
