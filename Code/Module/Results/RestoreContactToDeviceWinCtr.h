#pragma once

#include "RestoreSheetWinCtr.h"

#include "Handsetlink/IOSDevice.h"
#include "Handsetlink/IOSDeviceContactManager.h"
#include "Sifterkit/IOSBaseItem.h"

#include <QVariantMap>

#include <functional>

// The sheet of a contact restore: hands the chosen contacts to the device
// framework's contact manager and shows the progress and the outcome.
// Finish codes: 0 all restored, 1 some, -1 none.
class RestoreContactToDeviceWinCtr : public RestoreSheetWinCtr, public IOSDeviceContactManagerDelegate
{
    Q_OBJECT
public:
    explicit RestoreContactToDeviceWinCtr(QObject *parent = nullptr);

    void startRestore(
        const IOSItemList &contacts, const IOSDevicePtr &device, std::function<void(qint64)> finishedHandler);
    // Any thread.
    void updateProgress(float percent);
    // "SuccessedCount" and "TotalCount"; GUI thread.
    void setFinishedWithDict(const QVariantMap &dict);

    // IOSDeviceContactManagerDelegate
    void IOSDeviceContactManagerRestoreDidBegin(IOSDeviceContactManager *manager, qint64 total) override;
    void IOSDeviceContactManagerRestoreDidCompleted(
        IOSDeviceContactManager *manager, qint64 succeeded, qint64 total) override;
    void IOSDeviceContactManagerRestoreDidStop(IOSDeviceContactManager *manager) override;
    void IOSDeviceContactManagerRestoreingSuccessed(
        IOSDeviceContactManager *manager, qint64 index, qint64 total) override;
    void IOSDeviceContactManagerRestoreingFailed(
        IOSDeviceContactManager *manager, qint32 error, qint64 index, qint64 total) override;

protected:
    void windowDidLoad() override;
    bool stopRunningRestore() override;

private:
    std::function<void(qint64)> m_finishedHandler;
};
