#pragma once

#include "Controls/QKColorButton.h"
#include "Controls/VXProgress.h"

#include "QKLibrary/ProgressManager.h"
#include "Sifterkit/IOSDataType.h"
#include "AppKit/WindowController.h"
#include "Foundation/Dispatch.h"
#include "Foundation/WeakDelegate.h"

#include <QDateTime>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class IOSBaseModel;

// Supplies the window the folder panel and the progress sheet open on.
class DataRecoveryWindowDelegate
{
public:
    virtual ~DataRecoveryWindowDelegate() = default;
    virtual QWidget *mainWindow() = 0;
};

// The export driver of Recover to Mac: asks for a folder, makes a fresh export
// folder inside it, checks the free space, lets every model with selected items
// write them (one after another on one worker thread), shows the progress as a
// sheet with Cancel, and reports one overall result.
//
// The export folder is <chosen>/<application name>/<yyyy-MM-dd HH.mm.ss>, made
// new by this driver (a number is added when the name is taken), so every file
// the models write in it is one the export created; nothing outside it is
// written. GUI thread, except the worker noted in estimateAndRecover() and
// recover().
class DataRecoveryWindowController : public WindowController, public ProgressManagerDelegate
{
    Q_OBJECT
public:
    // (cancelled, photos not exported because the device is gone, overall
    // result 0 nothing / 1 part / 2 all, export folder)
    using CompletedHandler
        = std::function<void(bool cancelled, bool photosFailed, qint64 result, const QString &path)>;

    // Added to the estimated bytes of the export before comparing with the
    // free space.
    static constexpr qint64 SpaceMargin = 100'000'000;

    explicit DataRecoveryWindowController(QObject *parent = nullptr);
    ~DataRecoveryWindowController() override;

    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    QWidget *mainWindow() const;

    // The entry: returns at once; the work goes on through the panel, the
    // worker and the GUI thread. handler is called once when the export ran
    // (finished or cancelled), never when it ended before writing (panel
    // cancelled, folder not made, not enough space).
    void recoverToComputer(const QList<IOSBaseModel *> &models, CompletedHandler handler);
    // The folder panel; handler gets the export folder once it is made.
    void selectRecoverPathWithCompletionHandler(std::function<void(const QString &path)> handler);
    // Runs the exports of models into path on the worker; estimates holds
    // estimatedExportBytes() of each model, in the same order.
    void recover(const QList<IOSBaseModel *> &models, const QList<qint64> &estimates, const QString &path);
    void changeProgress(qint64 amount, qint64 total);
    void updateProgress(double progress, bool isFinished);
    void clickCancelAction();
    void closeWindow();

    // ProgressManagerDelegate
    void progressManagerProgressDidChanged(ProgressManager *manager, double progress) override;
    void progressManagerRemainingTimeDidChanged(ProgressManager *, double) override { }

    ProgressManager *progressManager() const { return m_progressManager.get(); }
    bool isCancelRecvToComputer() const { return m_cancel->load(); }
    // Asks a running export to stop and waits until its worker has ended.
    void stopAndWait();
    QList<IOSBaseModel *> recvModelsArr() const;
    // The export folder of the run (empty before one was made).
    QString exportPath() const { return m_exportPath; }
    // Data types of the last run that were not written whole, in model order.
    QList<IOSDataType> incompleteTypes() const { return m_incompleteTypes; }
    // Whether the last run finished (its completion has run).
    bool isFinished() const { return m_finished; }

    // Outlets (valid once window() has been called).
    QLabel *radioLabel() const { return m_radioLabel; }
    VXProgress *progressBar() const { return m_progressBar; }
    QLabel *numberProgressLabel() const { return m_numberProgressLabel; }
    QKColorButton *cancelButton() const { return m_cancelButton; }

    // The dated name of an export folder: no ":" so that FAT, exFAT and NTFS
    // volumes accept it.
    static QString exportFolderName(const QDateTime &time);
    // Whether a new file can be made in folder; the system's reason if not.
    static bool canWriteInto(const QString &folder, QString *error);
    // Makes a new export folder for chosen (see the class comment); empty with
    // error set when it cannot be made inside chosen, or when it would lie
    // inside the scanned backup or hold it (backup, when given).
    static QString makeExportFolder(
        const QString &chosen, const QDateTime &time, QString *error, const QString &backup = QString());
    // The backup folder being read: no export goes into it.
    void setBackupPath(const QString &path) { m_backupPath = path; }
    // Bytes the export of the models' selected items will write: copied
    // files at their size, page rows and the files pages link.
    static qint64 estimatedExportBytes(const IOSBaseModel *model);
    // 0 when every result is 0, 2 when none is 0 or 1, else 1.
    static qint64 overallResult(const QList<qint64> &results);

protected:
    QDialog *loadWindow() override;
    void windowDidLoad() override;

private:
    void setup();
    // The folder panel; handler gets the chosen folder.
    void openPanel(std::function<void(const QString &chosen)> handler);
    // Makes the export folder in chosen, or shows why not; empty then.
    QString createExportFolder(const QString &chosen);
    // Estimates the export of the models with selected items and reads the
    // free space of chosen on the export worker, then, on the GUI thread,
    // tests the space, makes the export folder and starts the export.
    void estimateAndRecover(const QList<QPointer<IOSBaseModel>> &handed, const QString &chosen);
    // Free-space test of the folder that will hold the export; shows the
    // message when it fails.
    bool hasSpaceFor(qint64 estimatedBytes, qint64 freeBytes);
    void sendTriggerReport(const QList<IOSBaseModel *> &models);
    void finishRecover(bool cancelled, const QList<qint64> &results, const QList<IOSDataType> &incomplete);
    void setPercentageText(
        const QString &separator, const QString &percentage, const QColor &percentageColor);

    WeakDelegate<DataRecoveryWindowDelegate> m_delegate;
    std::shared_ptr<ProgressManager> m_progressManager;
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    // Runs the export; it reads the models by plain pointers, so the window
    // stops it and waits for it before it goes (and before the models go).
    std::unique_ptr<DispatchQueue> m_worker;
    QList<QPointer<IOSBaseModel>> m_recvModelsArr;
    CompletedHandler m_completedhandler;
    QString m_exportPath;
    QString m_backupPath;
    QList<IOSDataType> m_incompleteTypes;
    bool m_finished = false;
    bool m_running = false;
    double m_shownProgress = 0;

    QPointer<QLabel> m_titleLabel;
    QPointer<QLabel> m_radioLabel;
    QPointer<VXProgress> m_progressBar;
    QPointer<QLabel> m_numberProgressLabel;
    QPointer<QKColorButton> m_cancelButton;
};
