#pragma once

#include "AppKit/ViewController.h"

#include <QList>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

class iCloudSelectView;
class KeyLinkField;
class KUILinkTextField;
class KPMCheckBox;
class LoadButton;
class QKColorButton;
class QLabel;
class RecoverFromiCloudViewController;
class VXTButton;

// Page 1 of the iCloud module: six tiles (iCloud Drive, Photos, Contacts,
// Notes, Reminders, Calendar) to choose what to download, with the number of
// items of each in the account. Hands the chosen BackupCategory bits to the
// module through the jump block (2: download), offers sign-out (0), the
// saved downloads (3) and a refresh of the counts.
class iCloudSelectViewController : public ViewController
{
    Q_OBJECT
public:
    explicit iCloudSelectViewController(QObject *parent = nullptr);
    ~iCloudSelectViewController() override;

    static constexpr qint32 kAllCategories = 0x1000070E;

    void setJumpVcBlock(std::function<void(qint64)> block) { m_jumpVcBlock = std::move(block); }
    void setBackHomeBlock(std::function<void()> block) { m_backHomeBlock = std::move(block); }
    // Titles the module's Next button "Download".
    void setupVCButtons(RecoverFromiCloudViewController *module);
    void setupType(qint32 categories);
    // The count run: the account check, then one count per chosen tile.
    void reloadingData();
    // Download: true when the module was asked for a download.
    bool nextButtonAction();
    qint32 selectType() const { return m_selectType; }

    void checkAllAction();
    void scanAction();
    void viewAction();
    void backAction();
    void singleOut();

    // The last counts in tile order (-1 failed), and whether a run is going.
    QList<qint64> dataCountArray() const { return m_dataCountArray; }
    quint64 iCloudDiskCount() const { return m_iCloudDiskCount; }
    bool isCounting() const { return m_counting; }
    QList<iCloudSelectView *> selectViewArray() const;
    KPMCheckBox *checkAllBtn() const { return m_checkAllBtn; }
    // The Logout link (Return or Space signs out).
    KUILinkTextField *logoutLabel() const;
    QLabel *accountLabel() const { return m_accountLabel; }
    QKColorButton *viewBtn() const { return m_viewBtn; }
    LoadButton *refreshButton() const { return m_refreshButton; }
    VXTButton *backButton() const { return m_backButton; }
    VXTButton *scanButton() const { return m_scanButton; }

    // Tests: how long a failed account check keeps the spinners (4 s).
    static void setAccountFailDelayForTesting(int msecs);

Q_SIGNALS:
    // A count run ended (counted, or the account check failed).
    void countFinished();

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    void initSelectViewUI();
    void updateBackupCategory();
    void setRunning(bool running);
    void getDataCount(qint32 categories);
    void setCount(int index, qint64 count);
    void endCountRun();
    void refreshAccountLine();
    static bool chosen(qint32 categories, int index);

    qint32 m_selectType = 0;
    std::function<void(qint64)> m_jumpVcBlock;
    std::function<void()> m_backHomeBlock;
    QList<QPointer<iCloudSelectView>> m_selectViewArray;
    QList<qint64> m_dataCountArray;
    quint64 m_iCloudDiskCount = 0;
    bool m_counting = false;
    bool m_downloadPending = false;
    qint32 m_failMark = 0;
    qint32 m_runCategories = 0;
    qint64 m_runStarted = 0;
    // Counts the runs; answers of an earlier run (or after sign-out) are dropped.
    std::shared_ptr<std::atomic<quint64>> m_generation = std::make_shared<std::atomic<quint64>>(0);

    QLabel *m_titleLabel = nullptr;
    KPMCheckBox *m_checkAllBtn = nullptr;
    QLabel *m_accountLabel = nullptr;
    KeyLinkField *m_logoutLabel = nullptr;
    QKColorButton *m_viewBtn = nullptr;
    LoadButton *m_refreshButton = nullptr;
    VXTButton *m_backButton = nullptr;
    VXTButton *m_scanButton = nullptr;
    QWidget *m_buttonRow = nullptr;
};
