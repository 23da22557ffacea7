#pragma once

#include "IOSBaseItem.h"
#include "IOSDevice.h"
#include "IOSDeviceContactManager.h"
#include "WindowController.h"

#include <QVariantMap>
#include <atomic>
#include <functional>

class KUIView;
class QKColorButton;
class QLabel;
class VXProgress;

// The sheet of a contact restore: hands the chosen contacts to the device
// framework's contact manager and shows the progress and the outcome.
// Finish codes: 0 all restored, 1 some, -1 none.
class RestoreContactToDeviceWinCtr : public WindowController, public IOSDeviceContactManagerDelegate
{
    Q_OBJECT
public:
    explicit RestoreContactToDeviceWinCtr(QObject *parent = nullptr);

    void startRestore(const IOSItemList &contacts, const IOSDevicePtr &device, std::function<void(qint64)> finishedHandler);
    void cancelRestore();
    // Any thread.
    void updateProgress(float percent);
    // "SuccessedCount" and "TotalCount"; GUI thread.
    void setFinishedWithDict(const QVariantMap &dict);

    bool isFinished() const { return m_isFinished.load(); }
    KUIView *bgView() const { return m_bgView; }
    QLabel *lblTitle() const { return m_lblTitle; }
    VXProgress *progress() const { return m_progress; }
    QKColorButton *cancelBtn() const { return m_cancelBtn; }

    // IOSDeviceContactManagerDelegate
    void IOSDeviceContactManagerRestoreDidBegin(IOSDeviceContactManager *manager, qint64 total) override;
    void IOSDeviceContactManagerRestoreDidCompleted(IOSDeviceContactManager *manager, qint64 succeeded, qint64 total) override;
    void IOSDeviceContactManagerRestoreDidStop(IOSDeviceContactManager *manager) override;
    void IOSDeviceContactManagerRestoreingSuccessed(IOSDeviceContactManager *manager, qint64 index, qint64 total) override;
    void IOSDeviceContactManagerRestoreingFailed(IOSDeviceContactManager *manager, qint32 error, qint64 index, qint64 total) override;

protected:
    QDialog *loadWindow() override;
    void windowDidLoad() override;

private:
    KUIView *m_bgView = nullptr;
    QLabel *m_lblTitle = nullptr;
    VXProgress *m_progress = nullptr;
    QKColorButton *m_cancelBtn = nullptr;
    std::atomic<bool> m_isFinished{false};
    std::function<void(qint64)> m_finishedHandler;
};
