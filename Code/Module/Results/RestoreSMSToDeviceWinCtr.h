#pragma once

#include "RestoreManager.h"
#include "RestoreSheetWinCtr.h"

#include "Handsetlink/IOSDevice.h"

#include <QVariantList>

// The sheet of a message restore: starts RestoreManager with the chosen
// conversations and shows its progress and outcome.
class RestoreSMSToDeviceWinCtr : public RestoreSheetWinCtr, public RestoreManagerDelegate
{
    Q_OBJECT
public:
    explicit RestoreSMSToDeviceWinCtr(QObject *parent = nullptr);

    // conversations: the raw records with their "content"; nothing happens when empty.
    void startRestore(
        const QVariantList &conversations, const IOSDevicePtr &device, const QString &backupPath);
    // Attachment files of the chosen messages: the restore writes message
    // records back, not their files, and the outcome says so.
    void setAttachmentsNotRestored(qint64 count) { m_attachmentsNotRestored = count; }
    void updateProgress(float percent);
    void setFinished();
    void setFailed();

    // RestoreManagerDelegate
    void RestoreManagerBegin(RestoreManager *manager) override;
    void RestoreManagerProgess(RestoreManager *manager, float percent) override;
    void RestoreManagerFaild(RestoreManager *manager, qint32 error, qint32 restoreStep) override;
    void RestoreManagerFinished(RestoreManager *manager) override;
    void RestoreManagerStop(RestoreManager *manager, qint32 restoreStep) override;

protected:
    void windowDidLoad() override;
    bool stopRunningRestore() override;

private:
    double m_shown = 0; // the bar's value, GUI thread
    qint64 m_attachmentsNotRestored = 0;
};
