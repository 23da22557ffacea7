#pragma once

#include "Handsetlink/IOSDevice.h"

#include <QMutex>
#include <QObject>

// The device the application works with: the connected device in use (the
// main window keeps it), the device a device scan reads (the results screen
// chooses it when the scan starts; previews copy files only from it), and the
// one answer to "is this the same device?". One instance living on the GUI
// thread; it is changed there and read from any thread.
class CurrentDevice : public QObject
{
    Q_OBJECT
public:
    static CurrentDevice *shared();

    // The same phone: the same object, or objects with the same identify()
    // (the chip ID when the device tells it, else its UDID; the UDID when
    // identify is empty). A phone unplugged and plugged in again, or
    // restarted into recovery mode, comes back as a new object and is still
    // the same device; null is never the same as anything.
    static bool isSameDevice(const IOSDevicePtr &a, const IOSDevicePtr &b);

    // The connected device in use; null when none. Any thread.
    IOSDevicePtr device() const;
    // GUI thread; deviceChanged tells when another object takes its place.
    void setDevice(const IOSDevicePtr &device);

    // The device the running device scan reads; null for scans of other
    // sources. Any thread.
    IOSDevicePtr scannedDevice() const;
    void setScannedDevice(const IOSDevicePtr &device);
    // The scanned device's object while it is connected and usable, also a
    // new object after it was plugged in again; null otherwise. Any thread.
    IOSDevicePtr scannedDeviceIfConnected() const;

Q_SIGNALS:
    void deviceChanged(const IOSDevicePtr &device);

private:
    CurrentDevice() = default;

    mutable QMutex m_lock; // guards the members below
    IOSDevicePtr m_device;
    IOSDevicePtr m_scanned;
};
