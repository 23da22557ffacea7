/*
 * Passes device calls on to one of two backends, chosen by owner from the backend the device
 * itself names. The simulated backend always exists; the real one may be null, so code that uses
 * it directly tests it first. Setting the listener and starting go to both, and results come back
 * unchanged.
 */
#include "CompositeDeviceBackend.h"

#include "LibimobiledeviceBackend.h"
#include "SimulatedDeviceBackend.h"

CompositeDeviceBackend::CompositeDeviceBackend()
    : m_simulated(std::make_unique<SimulatedDeviceBackend>())
{
    // Only the exact value "0" switches real devices off; an unset or empty variable leaves them
    // on.
    if (qgetenv(RealDevicesVariable) != "0")
        m_real = std::make_unique<LibimobiledeviceBackend>();
}

// Defined here because the unique_ptr members need the complete backend types to delete them. The
// real backend is stopped in the body, while both backends still exist, since members are
// destroyed only afterwards.
CompositeDeviceBackend::~CompositeDeviceBackend()
{
    if (m_real)
        m_real->stop();
}

// A device without a backend falls to the simulated one. So does a device that names this object,
// because forwarding to itself would recurse without end.
IOSDeviceBackend *CompositeDeviceBackend::owner(IOSDevice &device) const
{
    IOSDeviceBackend *backend = device.backend();
    return backend && backend != this ? backend : m_simulated.get();
}

void CompositeDeviceBackend::setListener(IOSDeviceBackendListener *listener)
{
    // Both backends get the same listener, so it must cope with calls from either.
    m_simulated->setListener(listener);
    if (m_real)
        m_real->setListener(listener);
}

void CompositeDeviceBackend::start()
{
    m_simulated->start();
    if (m_real)
        m_real->start();
}

void CompositeDeviceBackend::refreshInfo(IOSDevice &device)
{
    owner(device)->refreshInfo(device);
}

bool CompositeDeviceBackend::isDeviceTrusted(IOSDevice &device)
{
    return owner(device)->isDeviceTrusted(device);
}

bool CompositeDeviceBackend::isTrustDenied(const IOSDevice &device) const
{
    // The cast only satisfies owner's parameter type; owner does no more than ask the device for
    // its backend, and isTrustDenied still receives the const device.
    return owner(const_cast<IOSDevice &>(device))->isTrustDenied(device);
}

int CompositeDeviceBackend::enterRecoveryMode(IOSDevice &device)
{
    return owner(device)->enterRecoveryMode(device);
}

int CompositeDeviceBackend::exitRecoveryMode(IOSDevice &device)
{
    return owner(device)->exitRecoveryMode(device);
}

int CompositeDeviceBackend::copyDeviceFile(
    IOSDevice &device, const QString &devicePath, const QString &localFilePath)
{
    return owner(device)->copyDeviceFile(device, devicePath, localFilePath);
}

DeviceOperationResult CompositeDeviceBackend::backupDevice(IOSDevice &device, const QString &parentFolder,
    quint32 categories, bool isMove, DeviceOperationReporter &reporter)
{
    return owner(device)->backupDevice(device, parentFolder, categories, isMove, reporter);
}

DeviceOperationResult CompositeDeviceBackend::restoreDevice(
    IOSDevice &device, const QString &backupFolder, int restoreType, DeviceOperationReporter &reporter)
{
    return owner(device)->restoreDevice(device, backupFolder, restoreType, reporter);
}

DeviceOperationResult CompositeDeviceBackend::exportMedia(
    IOSDevice &device, int kind, const QString &localFolder, DeviceOperationReporter &reporter)
{
    return owner(device)->exportMedia(device, kind, localFolder, reporter);
}

ContactRestoreResult CompositeDeviceBackend::restoreContacts(IOSDevice &device,
    const QList<std::shared_ptr<IOSContactItem>> &contacts, ContactRestoreReporter &reporter)
{
    return owner(device)->restoreContacts(device, contacts, reporter);
}

int CompositeDeviceBackend::isBackupEncrypted(IOSDevice &device)
{
    return owner(device)->isBackupEncrypted(device);
}

int CompositeDeviceBackend::isFindMyIphone(IOSDevice &device)
{
    return owner(device)->isFindMyIphone(device);
}

int CompositeDeviceBackend::changeBackupPassword(IOSDevice &device, bool add, const QString &password)
{
    return owner(device)->changeBackupPassword(device, add, password);
}

DeviceAppPtr CompositeDeviceBackend::appWithIdentifier(
    IOSDevice &device, const QString &identifier, bool loadAppSize)
{
    return owner(device)->appWithIdentifier(device, identifier, loadAppSize);
}

QString CompositeDeviceBackend::hostServiceSocket() const
{
    const QString simulated = m_simulated->hostServiceSocket();
    // The simulated answer is returned if it is not empty, if there is no real backend, or if a
    // watch folder is set. In the last case it may be empty, which keeps the real socket from
    // being used beside simulated devices.
    if (!simulated.isEmpty() || !m_real || !m_simulated->watchFolder().isEmpty())
        return simulated;
    return m_real->hostServiceSocket();
}

QString CompositeDeviceBackend::hostServiceProblem() const
{
    // Only the real backend can have such a problem, so without it the answer is an empty string.
    return m_real ? m_real->hostServiceProblem() : QString();
}
