/*
 * Takes a scan from the Scan click to the start of the export and the backup. scanBtnClicked
 * checks the choice and the computer's disk, asks the device for its free space on a worker, and
 * checkDeviceSpace goes on from the answer, through askBackupPassword where needed, to
 * startWithCategory. That splits the choice into m_transferCategory, which exportDevice works
 * from, and m_backupCategory, which backUP works from. The click disables the Scan button, so a
 * path that gives up before the work starts has to enable it again. The widgets come from
 * loadView, which is why rightBottomView and setInitState call view() first.
 */
#include "DeviceAnalyViewCtr.h"

#include "DeviceAnalyViewCtrEx.h"

#include "Results/DataSelectViewController.h"
#include "DeviceScreens/BackupPasswordOffer.h"
#include "DeviceScreens/EnterEncryptPasswordWinCtr.h"
#include "AppUI/MessageWindowController.h"
#include "AppShared/DeviceReports.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/UsageEvent.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXProgress.h"

#include "Handsetlink/BackupPasswordMarker.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/DeviceFolderName.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

void log(const QString &text)
{
    VXLog::shared()->writeData(text);
}

void gaCollectionAnalyze(const QString &label)
{
    UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("AnalyzingDevice"), label);
}

} // namespace

DeviceAnalyViewCtr::DeviceAnalyViewCtr(QObject *parent)
    : ViewController(parent)
    , m_passwordOffer(new BackupPasswordOffer(this))
{
    connectReports();
}

SetBackupPasswordWinCtr *DeviceAnalyViewCtr::setBackupPasswordWinCtr() const
{
    return m_passwordOffer->setPasswordWinCtr();
}

DeviceAnalyViewCtr::~DeviceAnalyViewCtr()
{
    stopProgressTimer();
    // loadView creates the button area without a parent and rightBottomView hands it out, so it
    // does not go with the page's own view. The QPointer is null if another owner has already
    // deleted it, and deleting null does nothing.
    delete m_rightView.data();
}

void DeviceAnalyViewCtr::setDevice(const IOSDevicePtr &device)
{
    // Setting the same object again keeps the flag, so a device marked as gone stays refused until
    // another device object is set.
    if (device != m_device)
        m_deviceGone = false;
    m_device = device;
}

QWidget *DeviceAnalyViewCtr::rightBottomView()
{
    // Builds the widgets on first use; without this m_rightView would still be null.
    view();
    return m_rightView;
}

QWidget *DeviceAnalyViewCtr::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("DeviceAnalyViewCtr"));
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, QColor(0xF9, 0xF9, 0xF9));
    root->setPalette(palette);
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_displayBox = new QFrame(root);
    m_displayBox->setObjectName(QStringLiteral("displayBox"));
    auto *boxLayout = new QVBoxLayout(m_displayBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_displayBox, 1);

    // The button area: progress text and bar beside the Scan button.
    m_rightView = new QWidget;
    m_rightView->setObjectName(QStringLiteral("rightView"));
    auto *rightLayout = new QHBoxLayout(m_rightView);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(12);
    auto *progress = new QVBoxLayout;
    progress->setSpacing(4);
    m_lblTip = new QLabel(m_rightView);
    m_lblTip->setObjectName(QStringLiteral("lblTip"));
    m_lblTip->setTextFormat(Qt::RichText);
    m_progressView = new VXProgress(m_rightView);
    m_progressView->setObjectName(QStringLiteral("progressView"));
    m_progressView->setFixedSize(300, 8);
    progress->addWidget(m_lblTip);
    progress->addWidget(m_progressView);
    rightLayout->addLayout(progress);
    m_rightBtn = new QKColorButton(m_rightView);
    m_rightBtn->setObjectName(QStringLiteral("rightBtn"));
    m_rightBtn->setFixedHeight(36);
    rightLayout->addWidget(m_rightBtn);
    connect(m_rightBtn, &QAbstractButton::clicked, this, &DeviceAnalyViewCtr::scanBtnClicked);
    return root;
}

void DeviceAnalyViewCtr::viewDidLoad()
{
    m_progressView->hide();
    m_lblTip->hide();
    auto *choice = new DataSelectViewController(this);
    m_selectedViewCtr = choice;
    choice->setDevice(m_device);
    m_displayBox->layout()->addWidget(choice->view());
    int width = 130;
    const QString language = NSLocalizedString(QStringLiteral("Language"));
    // Spanish and Russian get a button of at least 155 pixels, other languages 130.
    if (language == QLatin1String("es") || language == QLatin1String("ru"))
        width += 25;
    m_rightBtn->setText(NSLocalizedString(QStringLiteral("Scan")));
    m_rightBtn->setMinimumWidth(width);
    GlobalFunction::setDefaultColorBtn(m_rightBtn);
    m_isBackupError = false;
}

void DeviceAnalyViewCtr::setInitState()
{
    view();
    m_isBackupError = false;
    if (DataSelectViewController *choice = m_selectedViewCtr) {
        choice->setDevice(m_device);
        choice->setupCheckAll(true);
        choice->setupAllButtonEnable(true);
        choice->updateDeviceName();
    }
    stopProgressTimer();
    m_progressNum = 0;
    m_progressView->setProgressValue(0);
    m_progressView->hide();
    m_lblTip->hide();
    m_rightBtn->setEnabled(true);
    // The offer is tied to the device object, not to its identifier: coming back to the page with
    // the same object does not ask again, while a new object for the same device does.
    if (m_device && m_device->deviceState() == DeviceStateNormal && m_offeredFor != m_device.get()
        && BackupPasswordMarker::anyPending(m_device->UDID())) {
        // Noted before the offer is made, so a setInitState that runs while it is open does not
        // make a second one.
        m_offeredFor = m_device.get();
        offerPasswordMarks();
    }
}

// The listed values are the seven combinations of the bits 0x2, 0x4 and 0x800. One further bit is
// enough for true: 0x806 gives false, 0x80E gives true, and so does 1, the choice of everything.
bool DeviceAnalyViewCtr::judgePhotoNeedRemovePawWithCategory(BackupCategory category)
{
    switch (quint32(category)) {
    case 0x2:
    case 0x4:
    case 0x6:
    case 0x800:
    case 0x802:
    case 0x804:
    case 0x806:
        return false;
    default:
        return true;
    }
}

// The stages last 60, 150, 400 and 800 ticks, so the bar slows down as it fills: tick 30 gives
// 12.5, tick 135 gives 37.5, tick 1010 gives 87.5 and tick 1410 gives 100. Nothing here limits n,
// so later ticks give more than 100. The factor 25.0 keeps the division in floating point; in
// integers tick 1 would give 0.
float DeviceAnalyViewCtr::progressForTick(int n)
{
    double p;
    if (n < 60)
        p = 25.0 * n / 60;
    else if (n < 210)
        p = 25 + 25.0 * (n - 60) / 150;
    else if (n < 610)
        p = 50 + 25.0 * (n - 210) / 400;
    else
        p = 75 + 25.0 * (n - 610) / 800;
    return float(p);
}

// ---------------------------------------------------------------------- Scan

void DeviceAnalyViewCtr::refuse(const QString &text)
{
    MessageWindowController *box = MessageWindowController::messageBoxWithMessage(
        text, QString(), 1, NSLocalizedString(QStringLiteral("OK")));
    box->setParent(this);
    // Kept while runModal waits, so that messageCtr() can reach the open box. It is cleared
    // afterwards if it still names this box.
    m_messageCtr = box;
    box->runModal();
    if (m_messageCtr == box)
        m_messageCtr = nullptr;
    box->deleteLater();
    m_rightBtn->setEnabled(true);
}

void DeviceAnalyViewCtr::scanBtnClicked()
{
    // Disabled first, so a second click cannot start another scan while a message is open or the
    // device has yet to answer.
    m_rightBtn->setEnabled(false);
    UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("StartScanDevice001"));
    UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("BackupScenario"),
        QStringLiteral("UnderiOS13Backup"));
    log(QStringLiteral("scanBtnClicked"));
    m_isTransferFinished = m_isBackUpFinished = m_isAnalyFinished = m_isAnalying = false;
    // A missing choice view counts as an empty choice and gets the same message.
    const BackupCategory s = m_selectedViewCtr ? m_selectedViewCtr->backupCategory() : 0;
    if (s == 0) {
        gaCollectionAnalyze(QStringLiteral("SelectFileType"));
        refuse(NSLocalizedString(QStringLiteral("Please select at least one data type.")));
        return;
    }
    const QString names = DeviceAnalyViewCtrEx::categoryNames(quint32(s));
    if (!names.isEmpty())
        UsageEvent::send(UsageCategory::DataType, QStringLiteral("DataTypeFromDeviceSelect"), names);
    // A result above 0 means too little space, whatever the function's name suggests.
    if (GlobalFunction::isSpaceEnough(DeviceAnalyViewCtrEx::neededSpace(quint32(s)), QStringLiteral("/"))
        > 0) {
        refuse(NSLocalizedString(
            QStringLiteral("Insufficient disk space! Please release space and try again.")));
        return;
    }
    const IOSDevicePtr device = m_device;
    if (!device || m_deviceGone) {
        m_rightBtn->setEnabled(true);
        return;
    }
    // The device answers over its link: asked off the GUI thread.
    QPointer<DeviceAnalyViewCtr> self(this);
    // The choice s travels with the call, so what was checked here is what gets scanned. The page
    // may be gone when the device answers, hence the QPointer, tested again on the GUI thread.
    Dispatch::async([self, device, s] {
        device->refreshInfo();
        const qint64 free = device->freeCapacity();
        Dispatch::onMain(self, [self, device, free, s] {
            if (self)
                self->checkDeviceSpace(device, free, s);
        });
    });
}

void DeviceAnalyViewCtr::checkDeviceSpace(
    const IOSDevicePtr &device, qint64 freeBytes, BackupCategory category)
{
    // While the device was being asked, the page may have been given another device or lost this
    // one. The answer is then dropped without a message.
    if (device != m_device || m_deviceGone) {
        m_rightBtn->setEnabled(true);
        return;
    }
    // 100000000 bytes pass and 99999999 do not; a negative value is refused as well.
    if (freeBytes <= 99999999) {
        gaCollectionAnalyze(QStringLiteral("NoEnoughDeviceSpace"));
        refuse(NSLocalizedString(QStringLiteral(
            "Insufficient space on this device, please keep at least 100MB of free space and try again.")));
        return;
    }
    // The manager is asked about encryption only when the choice needs a backup at all; a choice
    // of plain media goes straight on with the password left in place.
    if (judgePhotoNeedRemovePawWithCategory(category)
        && IOSBackupManager::shareManager()->isDeviceBackupEncrypted(device) != 0) {
        askBackupPassword(category);
        return;
    }
    startWithCategory(category);
}

void DeviceAnalyViewCtr::askBackupPassword(BackupCategory category)
{
    gaCollectionAnalyze(QStringLiteral("DeviceBackupEncrypt"));
    auto *window = new EnterEncryptPasswordWinCtr(this);
    window->setDevice(m_device);
    // Said before the password leaves the device.
    window->setRemovalNote(NSLocalizedString(
        QStringLiteral("To read this device's data, its backup password will be removed from the device for "
                       "the scan. When the scan ends, you will be offered to set it again.")));
    m_passwordCtr = window;
    QPointer<DeviceAnalyViewCtr> self(this);
    // The scan goes on from this callback, with the category that was chosen at the click. Code 0
    // means the password is off the device; any other code ends the attempt and leaves the
    // device's password setting to the user.
    window->beginSheet(view()->window(), [self, window, category](int code) {
        window->deleteLater();
        if (!self)
            return;
        self->m_passwordCtr = nullptr;
        if (code != 0) {
            self->m_rightBtn->setEnabled(true);
            return;
        }
        self->m_userPasswordRemoved = true;
        self->m_rightBtn->setEnabled(false);
        gaCollectionAnalyze(QStringLiteral("DeviceBackupEncryptSucces"));
        self->startWithCategory(category);
    });
}

void DeviceAnalyViewCtr::startWithCategory(BackupCategory s)
{
    const IOSDevicePtr device = m_device;
    // Recorded before the count is read, so that the number sent can include this scan.
    GlobalFunction::addScanDeiceID(device->UDID());
    UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("ScanDeviceSituation"),
        QString::number(GlobalFunction::deviceScannedCount(device->UDID())));
    m_seletedCategory = s;
    quint32 b = quint32(s);
    // 0xb0 is 0x10, 0x20 and 0x80, in categoryNames messages, call history and voicemail. They
    // bring in contacts, 0x8, so a choice of 0x10 is backed up as 0x18.
    if (b & 0xb0)
        b |= 0x8;
    quint32 transfer = 0;
    const bool iOS15 = GlobalFunction::isIOS15(device);
    // The choice of everything is the value 1 and has no type bits to split, so both halves are
    // set outright.
    if (s == 1) {
        transfer = iOS15 ? 0x6 : 0x806;
        b = 0x1000000;
    } else {
        // Bits that can be exported move from the backup to the transfer. Below iOS 15 a choice of
        // 0x80A ends as transfer 0x802 and backup 0x8; on iOS 15 voice memos, 0x800, stay in the
        // backup.
        if (b & 0x6) {
            transfer |= b & 0x6;
            b &= ~0x6u;
        }
        if ((b & 0x800) && !iOS15) {
            transfer |= 0x800;
            b &= ~0x800u;
        }
        // Viber, 0x40000, stays in the backup and also has the photos exported, even if the user
        // did not choose them.
        if (b & 0x40000)
            transfer |= 0x2;
    }
    m_backupCategory = BackupCategory(b);
    m_transferCategory = BackupCategory(transfer);
    // With nothing to export, the export is reported as finished before the backup starts, so the
    // module need not wait for a report that would not come.
    if (transfer == 0) {
        m_isTransferFinished = true;
        if (DeviceAnalyViewCtrDelegate *d = delegate())
            d->deviceAnalyViewCtrDidExportFinished();
        backUP();
    } else {
        exportDevice();
        if (DeviceAnalyViewCtrDelegate *d = delegate())
            d->deviceAnaylyViewCtrDidAnalyBackupBegin();
    }
    startProgressTimer();
}

void DeviceAnalyViewCtr::exportDevice()
{
    const IOSDevicePtr device = m_device;
    // kind adds 1 for photos and videos and 2 for voice memos: 0x2 gives 1, 0x800 gives 2 and
    // 0x806 gives 3.
    int kind = 0;
    if (m_transferCategory & 0x6)
        kind = 1;
    if ((m_transferCategory & 0x800) && !GlobalFunction::isIOS15(device))
        kind += 2;
    const QString serial = device ? device->serialNumber() : QString();
    if (!DeviceFolderName::isSafe(serial)) {
        // The serial number would name a folder: only plain ones do.
        log(QStringLiteral(">>> the device's serial number cannot name a folder; nothing is exported"));
        // The export counts as finished and the backup still runs, so the rest of the choice is
        // not lost with it.
        m_isTransferFinished = true;
        if (DeviceAnalyViewCtrDelegate *d = delegate())
            d->deviceAnalyViewCtrDidExportFinished();
        backUP();
        return;
    }
    const QString folder = QDir(GlobalFunction::getBackupDir()).filePath(serial);
    // exists() follows links and is false for one whose target is missing, so links are asked for
    // separately. Removing the old folder keeps files of an earlier scan out of this one.
    if (QFileInfo::exists(folder) || QFileInfo(folder).isSymLink())
        GlobalFunction::removePath(folder);
    QDir().mkpath(folder);
    m_isAnalying = true;
    IOSDeviceFileManager *manager = IOSDeviceFileManager::shareManager();
    // Listening starts before the export does, so that an early report is not missed.
    m_reports->listenTo(manager);
    manager->exportDevice(device, kind, folder);
}

void DeviceAnalyViewCtr::backUP()
{
    // Nothing is left to back up when the whole choice was exported, for example 0x6. This still
    // has to be reported, since the module waits for the backup's end.
    if (m_backupCategory == 0) {
        m_isBackUpFinished = true;
        m_isAnalying = false;
        if (DeviceAnalyViewCtrDelegate *d = delegate())
            d->deviceAnalyViewCtrDidBackupFinished();
        return;
    }
    const IOSDevicePtr device = m_device;
    const QString udid = device ? device->UDID() : QString();
    if (!device || !DeviceFolderName::isSafe(udid)) {
        log(QStringLiteral(">>> the device's identifier cannot name a folder; nothing is backed up"));
        m_isBackUpFinished = true;
        m_isAnalying = false;
        m_isBackupError = true;
        if (DeviceAnalyViewCtrDelegate *d = delegate())
            d->deviceAnaylyViewCtrDidBackupError(-1);
        runEorrorBackUp();
        return;
    }
    UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("StartBackup"));
    const QString parent = GlobalFunction::getBackupDir();
    const QString old = QDir(parent).filePath(udid);
    // Renaming the old backup is quick and deleting it may be slow, so it is moved aside and
    // deleted on a worker while the new backup starts. An earlier "_back" folder has to go first,
    // because the rename fails if its target exists.
    if (QFileInfo::exists(old)) {
        const QString aside = old + QStringLiteral("_back");
        GlobalFunction::removePath(aside);
        if (QDir().rename(old, aside))
            Dispatch::async([aside] { GlobalFunction::removePath(aside); });
    }
    IOSBackupManager *manager = IOSBackupManager::shareManager();
    m_reports->listenTo(manager);
    manager->backupDevice(device, parent, false, quint32(m_backupCategory), false);
    // After an export startWithCategory makes this report itself; without the test the module
    // would hear of the beginning twice.
    if (m_transferCategory == 0) {
        if (DeviceAnalyViewCtrDelegate *d = delegate())
            d->deviceAnaylyViewCtrDidAnalyBackupBegin();
    }
    m_isAnalying = true;
    m_startBackupTime = QDateTime::currentDateTime();
}
