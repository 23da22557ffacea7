#pragma once

#include "IOSDevice.h"
#include "RestoreManager.h"
#include "WindowController.h"

#include <QVariantList>
#include <atomic>

class KUIView;
class QKColorButton;
class QLabel;
class VXProgress;

// The sheet of a message restore: starts RestoreManager with the chosen
// conversations and shows its progress and outcome.
class RestoreSMSToDeviceWinCtr : public WindowController, public RestoreManagerDelegate
{
    Q_OBJECT
public:
    explicit RestoreSMSToDeviceWinCtr(QObject *parent = nullptr);

    // conversations: the raw records with their "content"; nothing happens when empty.
    void startRestore(const QVariantList &conversations, const IOSDevicePtr &device, const QString &backupPath);
    void cancelRestore();
    void updateProgress(float percent);
    void setFinished();
    void setFailed();

    bool isFinished() const { return m_isFinished.load(); }
    KUIView *bgView() const { return m_bgView; }
    QLabel *lblTitle() const { return m_lblTitle; }
    VXProgress *progress() const { return m_progress; }
    QKColorButton *cancelBtn() const { return m_cancelBtn; }

    // RestoreManagerDelegate
    void RestoreManagerBegin(RestoreManager *manager) override;
    void RestoreManagerProgess(RestoreManager *manager, float percent) override;
    void RestoreManagerFaild(RestoreManager *manager, qint32 error, qint32 restoreStep) override;
    void RestoreManagerFinished(RestoreManager *manager) override;
    void RestoreManagerStop(RestoreManager *manager, qint32 restoreStep) override;

protected:
    QDialog *loadWindow() override;
    void windowDidLoad() override;

private:
    KUIView *m_bgView = nullptr;
    QLabel *m_lblTitle = nullptr;
    VXProgress *m_progress = nullptr;
    QKColorButton *m_cancelBtn = nullptr;
    std::atomic<bool> m_isFinished{false};
    double m_shown = 0; // the bar's value, GUI thread
};
