#pragma once

#include "RecoveryModelGuideWindow.h"
#include "RepairSystemBaseController.h"

#include <QPointer>

#include <memory>

class KUILinkTextField;
class QKColorButton;
class QLabel;
class RepairSystemBaseView;
class VXProgress;
struct FixRun;

// The repair run (screen 8 of the repair module). As soon as its view loads
// it checks the chosen firmware against the device's product type, unpacks
// it into a folder of its own, brings the device into recovery mode and has
// the firmware library restore it in up to three attempts, then shows the
// success view or the failure view of the mode. Check, unpacking and the
// restore loop run one after another on one background thread; every view
// change is posted to the GUI thread. Once the restore loop has begun it
// runs to its end: Back and Home stay disabled and do nothing meanwhile.
class FixSystemViewController : public RepairSystemBaseController
{
    Q_OBJECT
public:
    explicit FixSystemViewController(QObject *parent = nullptr);
    ~FixSystemViewController() override;

    void backButtonAction() override;
    void homeButtonAction() override;
    bool whetherCloseApp() override;
    // The Deep Repair button of the standard failure view.
    void advanceFixAction();

    // The value shown for the percentage p that restore attempt i (from 0)
    // reports; updates the values kept between attempts. 0 or less: nothing
    // is shown. GUI thread.
    static double mapProgress(int attempt, int percent);
    static double firstValue();
    static double secondValue();
    // Tests: both kept values back to 0.
    static void resetProgressValues();

    // The guide sheet shown while the device is gone, when it is open.
    RecoveryModelGuideWindow *guideWindow() const { return m_guideWindow; }
    // The module saw the same device arrive: the guide sheet ends.
    void endGuideSheet();

    bool isRemoved() const;
    // The restore loop has begun and not ended yet.
    bool isRestoring() const { return m_restoring; }
    // The folder this run unpacks into (empty before the unpacking).
    QString unpackFolder() const;
    // Where every run makes its own unpack folder.
    static QString unpackRoot();
    static constexpr int WatchdogMs = 180000;

    QWidget *currentView() const { return m_currentView; }
    RepairSystemBaseView *fixingView = nullptr;
    RepairSystemBaseView *fixSucceedView = nullptr;
    RepairSystemBaseView *standardFailView = nullptr;
    RepairSystemBaseView *deepFailView = nullptr;
    VXProgress *progress = nullptr;
    QLabel *percentText = nullptr;
    QLabel *fixingTitle = nullptr;
    QLabel *fixingTitle_2 = nullptr;
    QLabel *fixingMind = nullptr;
    QLabel *fixingTime = nullptr;
    QLabel *fixingSuc = nullptr;
    QLabel *fixingSucMind = nullptr;
    KUILinkTextField *fixingContact = nullptr;
    KUILinkTextField *fixFailContact = nullptr;
    KUILinkTextField *deepFailContact = nullptr;
    QLabel *fixingNoteLabel = nullptr;
    QLabel *fixFailTitle = nullptr;
    QLabel *fixFailTitle_2 = nullptr;
    QLabel *fixFailTitle_3 = nullptr;
    QLabel *deepFailTitle = nullptr;
    QLabel *deepFailTitle_2 = nullptr;
    QKColorButton *advanceBtn = nullptr;
    QLabel *gifView = nullptr;

Q_SIGNALS:
    // The run reached its end (0 success); tests wait on it.
    void runFinished(int result);

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    friend struct FixRun;
    RepairSystemBaseView *makeFixingView();
    RepairSystemBaseView *makeResultView(const char *name, const QString &image, QList<QWidget *> items);
    void initLocalString();
    void drawContactLink(KUILinkTextField *field);
    void setDisplayView(QWidget *view);
    void startFixFunction(bool deep);
    void setModuleButtonsEnabled(bool enabled);
    void updateProgressPercent(double value);
    void startCountCheckAndUnzipPercent();
    void checkAndUnzipFirmwareStop();
    void tick(quint64 generation);
    void showRecoveryModelGuideWindow(const QString &folder);
    void scheduleWatchdog();
    void showResult(int result, bool restoreStarted);
    void showFailView();
    void backToIntro();
    bool confirmCancel();

    QPointer<QWidget> m_currentView;
    QPointer<RecoveryModelGuideWindow> m_guideWindow;
    std::shared_ptr<FixRun> m_run;
    double m_duration = 0.05;
    bool m_timerRunning = false;
    quint64 m_timerGeneration = 0;
    bool m_restoring = false;
};
