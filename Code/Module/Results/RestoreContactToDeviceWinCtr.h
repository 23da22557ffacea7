#pragma once

#include "RestoreSheetWinCtr.h"

#include "Handsetlink/IOSDevice.h"
#include "Sifterkit/IOSBaseItem.h"

#include <QVariantMap>

#include <functional>

class DeviceReports;

// The sheet of a contact restore: hands the chosen contacts to the device
// framework's contact manager and shows the progress and the outcome.
// Finish codes: 0 all restored, 1 some, -1 none.
class RestoreContactToDeviceWinCtr : public RestoreSheetWinCtr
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

    // The device's reports of the restore, on the GUI thread.
    DeviceReports *reports() const { return m_reports; }

protected:
    void windowDidLoad() override;
    bool stopRunningRestore() override;

private:
    // One contact restored or not (index counts from 1): moves the bar.
    void contactDone(qint64 index, qint64 total);

    std::function<void(qint64)> m_finishedHandler;
    DeviceReports *m_reports = nullptr;
};
