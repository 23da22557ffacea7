/*
 * Keeps a live table of devices in recovery or DFU mode and sends single commands to them through
 * libirecovery. Device events arrive in a static callback that updates the table, keyed by ECID,
 * under a mutex; devices() copies it out under the same mutex. The commands do not consult the
 * table: they open a client by ECID, make one call, close it and return the library's error code
 * as an int.
 */
#include "../RecoveryModeLink.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <libirecovery.h>

namespace {

constexpr int kOpenAttempts = 3;

// libirecovery's device events keep the list; the commands open a client
// of their own each, so a device that went meanwhile is an error, not a hang.
class IrecoveryLink : public RecoveryModeLink
{
public:
    IrecoveryLink()
    {
        // Subscribing in the body means the lock and the table already exist when the first event
        // comes. The object's address is the callback's user pointer, and a null context marks a
        // failed subscription.
        if (irecv_device_event_subscribe(&m_context, &IrecoveryLink::onEvent, this) != IRECV_E_SUCCESS)
            m_context = nullptr;
    }
    ~IrecoveryLink() override
    {
        // Ends the events before the members they use are destroyed.
        if (m_context)
            irecv_device_event_unsubscribe(m_context);
    }

    QList<RecoveryModeDevice> devices() override
    {
        QMutexLocker locker(&m_lock);
        return m_devices.values();
    }
    int setEnvironment(quint64 ecid, const QString &name, const QString &value) override
    {
        return withClient(ecid, [&](irecv_client_t client) {
            return irecv_setenv(client, name.toUtf8().constData(), value.toUtf8().constData());
        });
    }
    int saveEnvironment(quint64 ecid) override
    {
        return withClient(ecid, [](irecv_client_t client) { return irecv_saveenv(client); });
    }
    int reboot(quint64 ecid) override
    {
        return withClient(ecid, [](irecv_client_t client) { return irecv_reboot(client); });
    }

private:
    // An open that fails returns its own error and command does not run; otherwise the command's
    // error is returned, whatever the close does.
    template <typename Command> static int withClient(quint64 ecid, Command command)
    {
        irecv_client_t client = nullptr;
        irecv_error_t error = irecv_open_with_ecid_and_attempts(&client, ecid, kOpenAttempts);
        if (error != IRECV_E_SUCCESS)
            return int(error);
        error = command(client);
        irecv_close(client);
        return int(error);
    }

    static void onEvent(const irecv_device_event_t *event, void *user)
    {
        auto *self = static_cast<IrecoveryLink *>(user);
        if (!event || !event->device_info)
            return;
        const quint64 ecid = event->device_info->ecid;
        QMutexLocker locker(&self->m_lock);
        // Handled before the mode is looked at, so a removal counts in any mode.
        if (event->type == IRECV_DEVICE_REMOVE) {
            self->m_devices.remove(ecid);
            return;
        }
        RecoveryModeDevice device;
        device.ecid = ecid;
        switch (event->mode) {
        case IRECV_K_DFU_MODE:
        case IRECV_K_WTF_MODE:
            device.dfu = true;
            break;
        case IRECV_K_RECOVERY_MODE_1:
        case IRECV_K_RECOVERY_MODE_2:
        case IRECV_K_RECOVERY_MODE_3:
        case IRECV_K_RECOVERY_MODE_4:
            break;
        default:
            return; // restore mode and others: neither
        }
        if (event->device_info->srnm)
            device.serialNumber = QString::fromLatin1(event->device_info->srnm);
        // The table ends at an entry without a product type; chip and board must both match.
        for (irecv_device_t known = irecv_devices_get_all(); known && known->product_type; ++known) {
            if (known->chip_id == event->device_info->cpid && known->board_id == event->device_info->bdid) {
                device.productType = QString::fromLatin1(known->product_type);
                break;
            }
        }
        // Replaces an entry with the same ECID, so a switch from DFU to recovery gives no
        // duplicate.
        self->m_devices.insert(ecid, device);
    }

    irecv_device_event_context_t m_context = nullptr;
    QMutex m_lock;
    QHash<quint64, RecoveryModeDevice> m_devices;
};

} // namespace

std::unique_ptr<RecoveryModeLink> RecoveryModeLink::createIrecovery()
{
    return std::make_unique<IrecoveryLink>();
}
